/*
 * Connects the host to the compressor engine, the factory programs, the saved state and the
 * editor. The constructor registers the parameters and hands the same fifteen float pointers, in
 * one fixed order, to the knob source and the program set. For a block, prepareBlock decides
 * whether the engine runs, and runEngine then processes the samples in place and shows the
 * resulting pin count on the lights. Saved state passes through StateBlob, and restoring it writes
 * through the parameters, so the change count moves and the audio thread picks the new values up.
 */
#include "plugin/PluginProcessor.h"

#include "editor/EditorContext.h"
#include "editor/EditorZoom.h"
#include "editor/PluginEditor.h"
#include "engine/CompressorEngine.h"
#include "platform/MessageWindow.h"
#include "plugin/ProgramSet.h"
#include "plugin/StateBlob.h"
#include "update/UpdatePreference.h"

namespace
{
// addParameter takes ownership, so the returned reference stays valid as long as the processor
// keeps its parameters. The order of these calls is the order in which hosts list the parameters.
template <typename Param>
Param& registered (juce::AudioProcessor& processor, Param* param)
{
    processor.addParameter (param);
    return *param;
}

VantorelFloatParameter& addFloat (juce::AudioProcessor& processor, ParameterChanges& changes, const juce::String& id,
                                  const juce::String& name, float defaultValue)
{
    return registered (processor, new VantorelFloatParameter (juce::ParameterID{id, 1}, name, defaultValue, changes));
}

/** The switch's raw value decides, so a host value of 0.499 is off and 0.5 is on. */
bool isOn (const juce::AudioProcessorParameter& enable) { return enable.getValue() >= 0.5f; }

constexpr vantorel::KnobValues defaults{};

// Pins are numbered from 1 in ids and positions but from 0 in the arrays, hence the k - 1.
std::array<VantorelFloatParameter*, vantorel::numPins> addPins (juce::AudioProcessor& processor, ParameterChanges& changes)
{
    std::array<VantorelFloatParameter*, vantorel::numPins> pins{};
    for (int k = 1; k <= vantorel::numPins; ++k)
    {
        // Padded to two digits: pin 1 becomes dbPin_01 and pin 10 becomes dbPin_10. Saved host
        // automation refers to these ids, so they must not change.
        const auto id = juce::String ("dbPin_") + juce::String (k).paddedLeft ('0', 2);
        // The cast drops any fraction of the position, so the name shows whole decibels.
        const auto name = juce::String ((int) vantorel::pinPositionDb (k)) + "dB";
        pins[(size_t) k - 1] = &addFloat (processor, changes, id, name, defaults.pins[(size_t) k - 1]);
    }
    return pins;
}
} // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// parameter references must be declared before knobSource, because floatParams() reads them all.
VantorelAudioProcessor::VantorelAudioProcessor (UpdateServer server)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      enableParam (registered (*this, new VantorelBoolParameter (juce::ParameterID{"dbEnable", 1}, "Enable", true, parameterChanges))),
      inputParam (addFloat (*this, parameterChanges, "dbInput", "Input", defaults.input)),
      shapeParam (addFloat (*this, parameterChanges, "dbShape", "Shape", defaults.shape)),
      attackParam (addFloat (*this, parameterChanges, "dbAttack", "Attack", defaults.attack)),
      releaseParam (addFloat (*this, parameterChanges, "dbRelease", "Release", defaults.release)),
      outputParam (addFloat (*this, parameterChanges, "dbOutput", "Output", defaults.output)),
      pinParams (addPins (*this, parameterChanges)), updateServer (std::move (server)),
      compressorState (std::make_unique<vantorel::CompressorState>()), knobSource (floatParams(), parameterChanges)
{
    // A close request to all the program's windows must still let its quit message through.
    MessageWindow::refuseCloseRequests();
    // Pin 3 is lit until audio arrives, so a fresh editor never looks dead.
    lights.light (2);

    // Built once all the parameters exist, since it receives pointers to them; program 0 is then
    // selected as the starting point.
    programSet = std::make_unique<ProgramSet> (floatParams(), 0);
    programSet->ChangeProgram (0, false);
}

VantorelAudioProcessor::~VantorelAudioProcessor()
{
    // The program set holds pointers to parameters that the base class frees after this body, so
    // it goes while they still exist.
    programSet.reset();
    compressorState.reset();
}

const juce::String VantorelAudioProcessor::getName() const { return "Vantorel"; }

// The engine takes the sample rate at every block and keeps its running values across starts.
void VantorelAudioProcessor::prepareToPlay (double, int) {}
void VantorelAudioProcessor::releaseResources() {}

bool VantorelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout without output buses yields an empty channel set here, which the next test refuses.
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainInputChannelSet();
    // Input and output must match: mono to mono and stereo to stereo pass, while mono to stereo or
    // a missing input is refused.
    return in == out;
}

// Knobs first, then pins. ParameterKnobs unpacks this array by position and the saved state uses
// the same indices, so a changed order would send values to the wrong controls.
std::array<VantorelFloatParameter*, 15> VantorelAudioProcessor::floatParams() const noexcept
{
    std::array<VantorelFloatParameter*, 15> params{&inputParam, &shapeParam, &attackParam, &releaseParam, &outputParam};
    std::copy (pinParams.begin(), pinParams.end(), params.begin() + 5);
    return params;
}

//==============================================================================
template <typename Sample>
bool VantorelAudioProcessor::prepareBlock (juce::AudioBuffer<Sample>& buffer, int& numViewChannels)
{
    // Returns true when the engine should run on the block. numViewChannels is set only when the
    // switch is on, so callers must not rely on it after false.
    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = getTotalNumOutputChannels();
    const auto numFrames = buffer.getNumSamples();

    // Output channels without a matching input may hold leftover data, so they are silenced. The
    // smaller of the two counts keeps the loop inside a buffer that has fewer channels than the
    // layout.
    for (int ch = totalIn; ch < std::min (totalOut, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numFrames);

    // Switched off, the input samples stay in the buffer untouched and pass straight through, with
    // all pins dark.
    if (!isOn (enableParam))
    {
        lights.show (0);
        return false;
    }

    // Two channels are processed only if both sides have at least two; otherwise the engine gets
    // the first channel alone.
    numViewChannels = (totalIn > 1 && totalOut > 1) ? 2 : 1;
    // An empty block, a missing main input or too few channels skips the engine, and the lights
    // keep their last state.
    return numFrames > 0 && getMainBusNumInputChannels() > 0 && buffer.getNumChannels() >= numViewChannels;
}

// The compressor state and knobs are members because they carry over between blocks: a poll leaves
// knobs untouched while the change count stands still. right is null for one channel.
template <typename Sample>
void VantorelAudioProcessor::runEngine (Sample* left, Sample* right, int numFrames)
{
    // Single-precision blocks are widened sample by sample inside the engine, which computes in
    // double precision throughout: the same result as a double copy of the block, without one.
    const int activePins = vantorel::processFramesFrom (*compressorState, knobSource, knobs, getSampleRate(), left, right, numFrames);

    lights.show (activePins);
}

void VantorelAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    int viewChannels = 0;
    if (prepareBlock (buffer, viewChannels))
        runEngine (buffer.getWritePointer (0), viewChannels > 1 ? buffer.getWritePointer (1) : nullptr, buffer.getNumSamples());
}

// Same path as the double version; the templates keep the two precisions in step.
void VantorelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    int viewChannels = 0;
    if (prepareBlock (buffer, viewChannels))
        runEngine (buffer.getWritePointer (0), viewChannels > 1 ? buffer.getWritePointer (1) : nullptr, buffer.getNumSamples());
}

//==============================================================================
double VantorelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VantorelAudioProcessor::acceptsMidi() const { return false; }
bool VantorelAudioProcessor::producesMidi() const { return false; }
bool VantorelAudioProcessor::isMidiEffect() const { return false; }

bool VantorelAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* VantorelAudioProcessor::createEditor() { return new VantorelAudioProcessorEditor (editorContext()); }

EditorContext VantorelAudioProcessor::editorContext()
{
    // Filled by position, so this order must match EditorContext. It refers to this processor's
    // parameters and lights, so the editor must not outlive the processor.
    EditorContext context{*this,
                          enableParam,
                          {&inputParam, &shapeParam, &attackParam, &releaseParam, &outputParam},
                          pinParams,
                          lights,
                          updateServer,
                          EditorZoom::defaultSettingsFile()};
    // Decided afresh at every opening, so a changed switch holds from the next editor on.
    if (!UpdatePreference::checkAllowedHere (*context.zoomSettings))
    {
        context.updateServer.reset();
        context.updateCheckOff = true;
    }
    return context;
}

//==============================================================================
int VantorelAudioProcessor::getNumPrograms() { return ProgramSet::numPrograms; }
int VantorelAudioProcessor::getCurrentProgram() { return programSet->getCurrentProgram(); }

void VantorelAudioProcessor::setCurrentProgram (int index)
{
    // Selecting the same number again does nothing: after choosing program 2 and turning a knob, a
    // repeated 2 leaves the knob where it is.
    if (index == lastSelectedProgram.load (std::memory_order_relaxed))
        return;
    programSet->ChangeProgram (index, false);
    lastSelectedProgram.store (index, std::memory_order_relaxed);
}

const juce::String VantorelAudioProcessor::getProgramName (int index) { return ProgramSet::getProgramName (index); }

// Factory programs are fixed.
void VantorelAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void VantorelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateBlob::Values values;
    // Saved as plain on or off, so a raw switch value of 0.7 is stored as on and the 0.7 itself is
    // lost.
    values.enabled = isOn (enableParam);
    const auto params = floatParams();
    for (size_t i = 0; i < params.size(); ++i)
        values.floats[i] = params[i]->get();
    StateBlob::write (values, destData);
}

void VantorelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that yields no request leaves every parameter as it was.
    const auto request = StateBlob::read (data, sizeInBytes);
    if (!request.has_value())
        return;

    const bool wasOn = isOn (enableParam);
    // A state without a switch value keeps the present setting.
    const double enable = request->enable.value_or (wasOn ? 1.0 : 0.0);
    const bool on = enable != 0.0; // NaN counts as on
    // Written only when the state flips, so a raw value such as 0.7 survives restoring an "on"
    // state and listeners hear nothing.
    if (on != wasOn)
    {
        const float value = on ? 1.0f : 0.0f;
        enableParam.setValue (value);
        enableParam.sendValueChangedMessageToListeners (value);
    }

    const auto params = floatParams();
    for (size_t i = 0; i < params.size(); ++i)
    {
        // Stands in for a value the state lacks, so a partial state changes just the controls it
        // names.
        const auto current = (double) params[i]->get();
        auto wanted = request->floats[i].value_or (current);
        if (std::isnan (wanted)) // a NaN would stick in the parameter and silence the output
            wanted = current;
        // Snaps and clamps, so a stored 1.5 becomes 1, and ignores infinities. Listeners are told
        // even when the value equals the current one.
        writeParameter (*params[i], (float) wanted);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VantorelAudioProcessor(); }
