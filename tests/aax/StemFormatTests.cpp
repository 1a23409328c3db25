// The framework's main formats as the binding offers them to a host.

#include "binding/StemFormats.h"

#include <gtest/gtest.h>

#include <set>

// Takes each format to a channel set and back, so a wrong entry in either direction fails. The set
// of arrangement strings catches duplicates, because `insert` returns false for a string it
// already holds.
TEST (AaxStemFormats, EveryMainFormatMapsToItsOwnChannelSetAndBack)
{
    std::set<juce::String> seen;
    for (const auto format : aaxbinding::mainFormats)
    {
        SCOPED_TRACE (format);
        const auto set = aaxbinding::channelSetFromStemFormat (format);
        EXPECT_EQ (set.size(), (int) aax::stemFormatChannels (format));
        EXPECT_EQ (aaxbinding::stemFormatForChannelSet (set), format);
        EXPECT_TRUE (seen.insert (set.getSpeakerArrangementAsString()).second) << "two formats share a channel set";
    }
    EXPECT_EQ (aaxbinding::channelSetFromStemFormat (aax::stem::none), juce::AudioChannelSet::disabled());
    EXPECT_EQ (aaxbinding::stemFormatForChannelSet (juce::AudioChannelSet::disabled()), aax::stem::none);
    // Two discrete channels match stereo in number but not in speakers, so a lookup by channel
    // count alone would fail here.
    EXPECT_EQ (aaxbinding::stemFormatForChannelSet (juce::AudioChannelSet::discreteChannels (2)), aax::stem::none);
}

TEST (AaxStemFormats, WithoutHostWordOnlyTheFirstThirteenAreOffered)
{
    ASSERT_EQ (aaxbinding::mainFormats.size(), 18u);
    // With a null host word the answer depends on position alone: indices 0 to 12 are offered, 13
    // to 17 are refused.
    for (size_t i = 0; i < aaxbinding::mainFormats.size(); ++i)
        EXPECT_EQ (aaxbinding::hostSupportsStemFormat (aaxbinding::mainFormats[i], nullptr), i < 13) << "format " << i;
    EXPECT_EQ (aaxbinding::mainFormats[0], aax::stem::mono);
    EXPECT_EQ (aaxbinding::mainFormats[1], aax::stem::stereo);
}
