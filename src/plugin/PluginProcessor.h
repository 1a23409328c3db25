#pragma once

#include "engine/CompressorState.h"
#include "engine/EngineMath.h"
#include "plugin/Parameters.h"
#include "plugin/PinLights.h"
#include "update/UpdateServer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class ProgramSet;
struct EditorContext;

/** The plug-in's audio processor: sixteen parameters, the compression engine, the factory
    programs and the state blob. */
class VantorelAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numPins = vantorel::numPins;

    /** `updateServer` is where editors of this processor ask for a newer release. */
    explicit VantorelAudioProcessor (UpdateServer updateServer = {});
    ~VantorelAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Which pins were in the detected band after the last processed sample. */
    const PinLights& pinLights() const noexcept { return lights; }

    /** What an editor of this processor is made from; with no update server to ask when the
        user has turned the check off (UpdatePreference). */
    EditorContext editorContext();

    /** Bumped by every completed parameter write; declared before the parameters that bump it. */
    ParameterChanges parameterChanges;

    VantorelBoolParameter& enableParam;
    VantorelFloatParameter& inputParam;
    VantorelFloatParameter& shapeParam;
    VantorelFloatParameter& attackParam;
    VantorelFloatParameter& releaseParam;
    VantorelFloatParameter& outputParam;
    const std::array<VantorelFloatParameter*, numPins> pinParams;

    /** The fifteen float parameters in state-blob and program order: knobs, then pins. */
    std::array<VantorelFloatParameter*, 15> floatParams() const noexcept;

private:
    template <typename Sample>
    bool prepareBlock (juce::AudioBuffer<Sample>& buffer, int& numViewChannels);

    template <typename Sample>
    void runEngine (Sample* left, Sample* right, int numFrames);

    const UpdateServer updateServer;
    PinLights lights;
    std::unique_ptr<vantorel::CompressorState> compressorState;
    // The audio thread's view of the knobs, re-read only when a parameter write has happened.
    ParameterKnobs knobSource;
    vantorel::KnobValues knobs;
    std::unique_ptr<ProgramSet> programSet;
    std::atomic<int> lastSelectedProgram{-1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessor)
};
