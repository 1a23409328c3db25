#pragma once

#include "aax/DescriptionInterfaces.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace aaxbinding
{
/** The framework's main formats in the order it offers them to a host: mono, stereo and sixteen
    multichannel formats. */
constexpr std::array<aax::StemFormat, 18> mainFormats{
    aax::stem::mono,           aax::stem::stereo,        aax::stem::lcr,           aax::stem::lcrs,        aax::stem::quad,
    aax::stem::surround50,     aax::stem::surround51,    aax::stem::surround60,    aax::stem::surround61,  aax::stem::surround70SDDS,
    aax::stem::surround71SDDS, aax::stem::surround70DTS, aax::stem::surround71DTS, aax::stem::surround702, aax::stem::surround712,
    aax::stem::ambisonics1,    aax::stem::ambisonics2,   aax::stem::ambisonics3};

/** The channel set of a stem format; disabled for none and for formats the framework lacks. */
juce::AudioChannelSet channelSetFromStemFormat (aax::StemFormat format);

/** The stem format of a channel set; none for a disabled set. */
aax::StemFormat stemFormatForChannelSet (const juce::AudioChannelSet& set);

/** Whether to offer a format: the host's word when it gives it per format, else the default rule. */
bool hostSupportsStemFormat (aax::StemFormat format, const aax::IFeatureInfo* featureInfo);
} // namespace aaxbinding
