#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** Counts completed parameter writes. A write stores its value first and bumps the count after,
    so a reader that sees the count move re-reads values at least as new as that write. */
class ParameterChanges
{
public:
    void bump() noexcept { count.fetch_add (1, std::memory_order_release); }
    std::uint32_t read() const noexcept { return count.load (std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> count{0};
};

/**
    A 0..1 float on a 0.001 grid, shown to hosts with two decimals and as continuous, like the
    framework's float parameter. Non-finite values from any host, file or chunk are ignored: the
    parameter keeps its value, so a NaN can never reach the audio thread.
*/
class VantorelFloatParameter : public juce::RangedAudioParameter
{
public:
    VantorelFloatParameter (const juce::ParameterID& id, const juce::String& name, float defaultValue, ParameterChanges& changes);

    /** The plain value (0..1). */
    float get() const noexcept { return value.load (std::memory_order_relaxed); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range{0.0f, 1.0f, 0.001f};
    std::atomic<float> value;
    const float defaultValue;
    ParameterChanges& changes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelFloatParameter)
};

/** An on/off switch, shown to hosts as "On"/"Off" like the framework's boolean parameter. The raw
    value is kept (0.5 and above is on); non-finite values are ignored. */
class VantorelBoolParameter : public juce::RangedAudioParameter
{
public:
    VantorelBoolParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue, ParameterChanges& changes);

    bool get() const noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range{0.0f, 1.0f, 1.0f};
    std::atomic<float> value;
    const bool defaultValue;
    ParameterChanges& changes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelBoolParameter)
};
