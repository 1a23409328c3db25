/*
 * Makes the two callbacks that feed a meter's halves and later merges what the halves read into
 * one set of figures. The MeterPair links both steps: feedsOf fills it, and figuresOf reads it
 * after the last block.
 */
#include "MeterStage.h"

std::pair<Feed, Feed> feedsOf (int channels, double rate, MeterPair& into, MeterReads reads)
{
    into.peaks = std::make_shared<LoudnessMeter> (channels, rate, LoudnessMeter::Reads::peaks);
    // The callback shares ownership, so the meter lives as long as either the pair or the feed
    // does.
    Feed peaks = [m = into.peaks] (const juce::AudioBuffer<float>& a, int n) { m->add (a, n); };
    if (reads == MeterReads::integratedAndPeaks)
    {
        into.integrated = std::make_shared<GatedLoudness> (channels, rate);
        return {[m = into.integrated] (const juce::AudioBuffer<float>& a, int n) { m->add (a, n); }, std::move (peaks)};
    }
    into.loudness = std::make_shared<LoudnessMeter> (channels, rate, LoudnessMeter::Reads::loudness);
    return {[m = into.loudness] (const juce::AudioBuffer<float>& a, int n) { m->add (a, n); }, std::move (peaks)};
}

LoudnessFigures figuresOf (const MeterPair& meters)
{
    LoudnessFigures result;
    if (meters.loudness)
        result = meters.loudness->figures();
    else if (meters.integrated)
        result.integratedLufs = meters.integrated->integratedLufs();
    // The loudness half leaves both peaks at -inf, so they come from here.
    const auto peakFigures = meters.peaks->figures();
    result.truePeakDbtp = peakFigures.truePeakDbtp;
    result.samplePeakDbfs = peakFigures.samplePeakDbfs;
    return result;
}
