#include "GainAndLimit.h"

GainAndLimit::GainAndLimit (int channels, double sampleRate, double gainToUse, std::optional<double> limitToDbtp) : gain ((float) gainToUse)
{
    if (limitToDbtp.has_value())
        limiter.emplace (channels, sampleRate, *limitToDbtp);
}

int GainAndLimit::process (juce::AudioBuffer<float>& audio, int frames)
{
    // One exact factor after the processor, before dither and encoding; the limiter then takes the peaks it raised.
    if (gain != 1.0f)
        audio.applyGain (0, frames, gain);
    return limiter ? limiter->process (audio, frames) : frames;
}

int GainAndLimit::flush (juce::AudioBuffer<float>& audio) { return limiter ? limiter->flush (audio) : 0; }
