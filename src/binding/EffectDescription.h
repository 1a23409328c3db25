#pragma once

#include "aax/DescriptionInterfaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace aaxbinding
{
/** Fills the effect descriptor from a processor: names, category, creation procedures and one
    component per pair of main formats the host and the processor both accept. */
void describePlugIn (aax::IEffectDescriptor& descriptor, juce::AudioProcessor& processor, const aax::IFeatureInfo* stemFormatInfo);

/** One component: algorithm fields, properties and the processing procedure. */
void describeComponent (aax::IComponentDescriptor& component, const juce::AudioProcessor::BusesLayout& layout,
                        const juce::AudioProcessor& processor);
} // namespace aaxbinding
