#pragma once

#include "engine/EngineMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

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

/** Writes a plain value the way the program itself does: snapped, clamped and notified.
    A non-finite value is ignored and nothing is sent. */
void writeParameter (juce::RangedAudioParameter& param, float plainValue);

/**
    The fifteen float parameters (knobs, then pins) as the engine's knob source. While the change
    count stands still a poll is one load and one compare; once it has moved, every value is read
    again, so a write completed before a frame acts at that frame. For the audio thread alone.
*/
class ParameterKnobs
{
public:
    static constexpr bool pollsByChangeCount = true;

    ParameterKnobs (const std::array<VantorelFloatParameter*, 15>& parameters, const ParameterChanges& changeCount) noexcept
        : params (parameters), changes (changeCount)
    {
    }

    bool poll (vantorel::KnobValues& knobs) noexcept
    {
        const auto count = changes.read();
        if (count == seen)
            return false;
        seen = count;
        const auto [p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14] = params;
        knobs.input = p0->get();
        knobs.shape = p1->get();
        knobs.attack = p2->get();
        knobs.release = p3->get();
        knobs.output = p4->get();
        knobs.pins = {p5->get(), p6->get(), p7->get(), p8->get(), p9->get(), p10->get(), p11->get(), p12->get(), p13->get(), p14->get()};
        return true;
    }

private:
    const std::array<VantorelFloatParameter*, 15> params;
    const ParameterChanges& changes;
    // No count equals this until some 4e9 writes have wrapped it: the first poll always reads.
    std::uint32_t seen = std::numeric_limits<std::uint32_t>::max();
};
