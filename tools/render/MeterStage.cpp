#include "MeterStage.h"

/** A loudness meter's two halves, made into `into`, whose figures are read once the feeds are done. */
std::pair<Feed, Feed> feedsOf (int channels, double rate, MeterPair& into)
{
    into.first = std::make_shared<LoudnessMeter> (channels, rate, LoudnessMeter::Reads::loudness);
    into.second = std::make_shared<LoudnessMeter> (channels, rate, LoudnessMeter::Reads::peaks);
    return {[m = into.first] (const juce::AudioBuffer<float>& a, int n) { m->add (a, n); },
            [m = into.second] (const juce::AudioBuffer<float>& a, int n) { m->add (a, n); }};
}

LoudnessFigures figuresOf (const MeterPair& meters)
{
    auto result = meters.first->figures();
    const auto peakFigures = meters.second->figures();
    result.truePeakDbtp = peakFigures.truePeakDbtp;
    result.samplePeakDbfs = peakFigures.samplePeakDbfs;
    return result;
}
