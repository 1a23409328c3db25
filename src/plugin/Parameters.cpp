/*
 * Turns the 0..1 values that hosts send into stored plain values and back, and text into values. A
 * host write enters through setValue, which stores the value and then bumps the shared change
 * count; the audio thread's poll watches that count and re-reads the values once it has moved. The
 * program's own writes go through writeParameter, which ends in the same setValue and then tells
 * the listeners.
 */
#include "plugin/Parameters.h"

#include <cmath>

VantorelFloatParameter::VantorelFloatParameter (const juce::ParameterID& id, const juce::String& nameToUse, float defaultValueToUse,
                                                ParameterChanges& changesToBump)
    : RangedAudioParameter (id, nameToUse), value (defaultValueToUse), defaultValue (defaultValueToUse), changes (changesToBump)
{
}

float VantorelFloatParameter::getValue() const { return convertTo0to1 (get()); }

void VantorelFloatParameter::setValue (float newValue)
{
    if (!std::isfinite (newValue))
        return;
    // convertFrom0to1 clamps to 0..1 and snaps to the grid, so 0.12345 is stored as 0.123.
    value.store (convertFrom0to1 (newValue), std::memory_order_relaxed);
    // Must follow the store: bumped first, a poll could take the new count with the old value and
    // not look again until the next write.
    changes.bump();
}

float VantorelFloatParameter::getDefaultValue() const { return convertTo0to1 (defaultValue); }

// Hosts see a continuous control; the 0.001 grid only snaps what is written.
int VantorelFloatParameter::getNumSteps() const { return AudioProcessorParameter::getNumSteps(); }

juce::String VantorelFloatParameter::getText (float normalisedValue, int maximumLength) const
{
    // Two decimals are coarser than the grid: 0.126 reads "0.13", and typing that text back gives
    // 0.13.
    const juce::String text (convertFrom0to1 (normalisedValue), 2);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

// Text without a leading number reads as 0, and the conversion clamps, so "1.7" gives 1.
float VantorelFloatParameter::getValueForText (const juce::String& text) const { return convertTo0to1 (text.getFloatValue()); }

//==============================================================================
VantorelBoolParameter::VantorelBoolParameter (const juce::ParameterID& id, const juce::String& nameToUse, bool defaultValueToUse,
                                              ParameterChanges& changesToBump)
    : RangedAudioParameter (id, nameToUse), value (defaultValueToUse ? 1.0f : 0.0f), defaultValue (defaultValueToUse),
      changes (changesToBump)
{
}

float VantorelBoolParameter::getValue() const { return value.load (std::memory_order_relaxed); }

void VantorelBoolParameter::setValue (float newValue)
{
    if (!std::isfinite (newValue))
        return;
    // Clamped but not snapped: 0.3 comes back from getValue as 0.3 while get() reports off.
    value.store (juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed);
    changes.bump();
}

float VantorelBoolParameter::getDefaultValue() const { return defaultValue ? 1.0f : 0.0f; }
int VantorelBoolParameter::getNumSteps() const { return 2; }
bool VantorelBoolParameter::isDiscrete() const { return true; }
bool VantorelBoolParameter::isBoolean() const { return true; }

juce::String VantorelBoolParameter::getText (float normalisedValue, int) const
{
    return normalisedValue >= 0.5f ? TRANS ("On") : TRANS ("Off");
}

float VantorelBoolParameter::getValueForText (const juce::String& text) const
{
    // Both sides are lowercased, so a translated word matches in whatever case it was typed.
    const auto lower = text.trim().toLowerCase();
    for (const auto* on : {"on", "yes", "true"})
        if (lower == TRANS (on).toLowerCase())
            return 1.0f;
    for (const auto* off : {"off", "no", "false"})
        if (lower == TRANS (off).toLowerCase())
            return 0.0f;
    // Other text counts as a whole number: "2" is on, while "0.9" and unknown words read as 0,
    // which is off.
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}

void writeParameter (juce::RangedAudioParameter& param, float plainValue)
{
    if (!std::isfinite (plainValue))
        return;
    const auto normalised = param.convertTo0to1 (plainValue);
    param.setValue (normalised);
    // setValue alone tells no listener, so the message has to follow it.
    param.sendValueChangedMessageToListeners (normalised);
}
