/*
 * Sets a processor up from the options, then runs a whole buffer through it in memory.
 * applySettings() goes from coarse to fine, so a single parameter overrides the state file and the
 * state file is applied over the program. Bad settings end in a UsageError, and what was applied
 * before the throw stays applied. renderInPlace() then prepares, processes and releases the
 * processor.
 */
#include "OfflineRender.h"

#include "plugin/ProgramSet.h"
#include "plugin/StateBlob.h"

namespace
{
// Matches the number as text, so "1" is found but "01" is not; names match in any case.
int programNumber (const juce::String& text)
{
    for (int i = 0; i < ProgramSet::numPrograms; ++i)
        if (text == juce::String (i) || text.equalsIgnoreCase (ProgramSet::getProgramName (i)))
            return i;
    throw UsageError (("unknown program '" + text + "' (Default, Gate, VocalLeveler, INVERT, Ducking or 0..4)").toStdString());
}

// Returns null for an unknown id, which must match in case. Parameters that are not ranged have no
// id to compare here and are passed over.
juce::RangedAudioParameter* findParameter (VantorelAudioProcessor& processor, const juce::String& id)
{
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}
} // namespace

void applySettings (VantorelAudioProcessor& processor, const RenderOptions& options)
{
    if (options.program.has_value())
        processor.setCurrentProgram (programNumber (*options.program));

    if (options.loadState != juce::File())
    {
        juce::MemoryBlock blob;
        if (!options.loadState.existsAsFile() || !options.loadState.loadFileAsData (blob))
            throw UsageError (("cannot read state file '" + options.loadState.getFullPathName() + "'").toStdString());
        // Checked beforehand because setStateInformation() returns nothing, so a bad file could
        // not be reported from it.
        if (!StateBlob::read (blob.getData(), (int) blob.getSize()).has_value())
            throw UsageError (("'" + options.loadState.getFullPathName() + "' is not a Vantorel state file").toStdString());
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    for (const auto& [id, value] : options.settings)
    {
        auto* param = findParameter (processor, id);
        if (param == nullptr)
            throw UsageError (
                ("unknown parameter '" + id + "' (dbEnable, dbInput, dbShape, dbAttack, dbRelease, dbOutput, dbPin_01..dbPin_10)")
                    .toStdString());
        if (value < 0.0 || value > 1.0)
            throw UsageError (("value of " + id + " must be within 0..1, got " + juce::String (value)).toStdString());
        writeParameter (*param, (float) value);
    }
}

double renderInPlace (VantorelAudioProcessor& processor, juce::AudioBuffer<float>& audio, double sampleRate, int blockSize,
                      const std::function<void (double)>& onProgress)
{
    // Anything but one channel is asked for as stereo. The layout has to be settled before
    // prepareToPlay(), which prepares for it.
    const auto set = audio.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!processor.setBusesLayout (layout))
        throw UsageError ("the processor refused the channel layout");

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        // A view onto `audio`, not a copy, so the processor's output lands in place. The last
        // block may be short: 1000 frames in blocks of 512 go as 512 and 488.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        // True for blocks 63, 127 and so on; with 512 frames a block the first report comes after
        // 32768 frames. A shorter render reports nothing, so a caller can't count on seeing 1.0.
        if (onProgress && (start / blockSize) % 64 == 63)
            onProgress ((double) (start + n) / audio.getNumSamples());
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    processor.releaseResources();
    return seconds;
}
