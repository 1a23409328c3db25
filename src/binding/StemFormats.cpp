/*
 * Maps stem formats to JUCE channel sets and back, and decides which formats to offer. Both
 * lookups search one table from the top, so a row added there serves either direction. Anything
 * without a row comes back as a disabled set or as none, and callers must expect that.
 */
#include "StemFormats.h"

#include <memory>
#include <utility>

namespace aaxbinding
{
namespace
{
    using Set = juce::AudioChannelSet;

    const std::array<std::pair<aax::StemFormat, Set>, 18>& formatTable()
    {
        // Built on the first call and kept, so the returned reference stays valid. The size is
        // fixed: a missing row would still compile and leave a default pair whose empty set
        // matches a disabled one.
        static const std::array<std::pair<aax::StemFormat, Set>, 18> table{{
            {aax::stem::mono, Set::mono()},
            {aax::stem::stereo, Set::stereo()},
            {aax::stem::lcr, Set::createLCR()},
            {aax::stem::lcrs, Set::createLCRS()},
            {aax::stem::quad, Set::quadraphonic()},
            {aax::stem::surround50, Set::create5point0()},
            {aax::stem::surround51, Set::create5point1()},
            {aax::stem::surround60, Set::create6point0()},
            {aax::stem::surround61, Set::create6point1()},
            {aax::stem::surround70SDDS, Set::create7point0SDDS()},
            {aax::stem::surround71SDDS, Set::create7point1SDDS()},
            {aax::stem::surround70DTS, Set::create7point0()},
            {aax::stem::surround71DTS, Set::create7point1()},
            {aax::stem::surround702, Set::create7point0point2()},
            {aax::stem::surround712, Set::create7point1point2()},
            {aax::stem::ambisonics1, Set::ambisonic (1)},
            {aax::stem::ambisonics2, Set::ambisonic (2)},
            {aax::stem::ambisonics3, Set::ambisonic (3)},
        }};
        return table;
    }
} // namespace

juce::AudioChannelSet channelSetFromStemFormat (aax::StemFormat format)
{
    for (const auto& [stem, set] : formatTable())
        if (stem == format)
            return set;
    return Set::disabled();
}

aax::StemFormat stemFormatForChannelSet (const juce::AudioChannelSet& set)
{
    // Sets compare by their speakers, not by channel count: LCRS and quad both have four channels
    // yet give different stems.
    for (const auto& [stem, channels] : formatTable())
        if (channels == set)
            return stem;
    return aax::stem::none;
}

bool hostSupportsStemFormat (aax::StemFormat format, const aax::IFeatureInfo* featureInfo)
{
    if (featureInfo != nullptr)
    {
        auto level = aax::SupportLevel::uninitialised;
        // Only a host that answers by property is asked further. A failed query, another level, a
        // null map or an absent property ends at the default rule.
        if (featureInfo->SupportLevel (level) == aax::result::success && level == aax::SupportLevel::byProperty)
        {
            std::unique_ptr<const aax::IPropertyMap> properties (featureInfo->AcquireProperties());
            aax::PropertyValue formatLevel = 0;
            // The format's own value serves as the property ID.
            if (properties != nullptr && properties->GetProperty ((aax::PropertyId) format, &formatLevel))
                return formatLevel == (aax::PropertyValue) aax::SupportLevel::supported;
        }
    }
    return aax::stem::supportedByDefault (format);
}
} // namespace aaxbinding
