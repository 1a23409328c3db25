// The window's construction, its controls and their layout.
#include "editor/PluginEditor.h"

#include "editor/EditorZoom.h"
#include "editor/PanelLayout.h"
#include "editor/UiLanguage.h"
#include "platform/HostKeys.h"

#include <BinaryData.h>

using namespace PanelLayout;

namespace
{
// A host's resize this long after the window showed is the user's choice, not the host's set-up.
constexpr juce::uint32 hostSetUpMs = 1000;
} // namespace

VantorelAudioProcessorEditor::VantorelAudioProcessorEditor (const EditorContext& editorContext)
    : AudioProcessorEditor (editorContext.processor), context (editorContext), logoButton (juce::String()), noticeButton (juce::String())
{
    applyLanguageFont();

    displayValues.fill (0.0);
    backgroundImage = juce::Image (juce::Image::ARGB, windowWidth, windowHeight, true);

    auto params = context.processor.getParameters();
    for (auto* param : params)
    {
        if (auto* floatParam = dynamic_cast<VantorelFloatParameter*> (param))
        {
            for (int k = 0; k < numKnobs; ++k)
                if (floatParam->getParameterID() == knobTable[(size_t) k].parameterId)
                    createKnob (*floatParam, k);
        }
        else if (param->isBoolean())
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
            const auto id = withId != nullptr ? withId->getParameterID() : juce::String();
            auto* enable = dynamic_cast<VantorelBoolParameter*> (param);
            if (enable != nullptr && id == "dbEnable")
                createEnableButton (*enable);
            else
                juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "ParamError", "paramID : " + id);
        }
    }

    for (int i = 0; i < numPins; ++i)
    {
        auto& slider = pinSliders[(size_t) i];
        slider = std::make_unique<PanelSlider> (juce::Slider::LinearVertical, context.pins[(size_t) i]->getDefaultValue());
        slider->setName (context.pins[(size_t) i]->name);
        slider->setComponentID (context.pins[(size_t) i]->getParameterID());
        slider->setRange (0.0, 1.0, 0.001);
        slider->setSliderSnapsToMousePosition (true);
        pinLooks[(size_t) i] = std::make_unique<CustomLookAndFeel_Slider> (context.pinLights, i);
        slider->setLookAndFeel (pinLooks[(size_t) i].get());
        slider->addListener (this);
        addAndMakeVisible (*slider);
        slider->setBounds (pinLeft (i), 135, 28, 320);
    }

    addAndMakeVisible (logoButton);
    logoButton.setComponentID ("logo");
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.setToggleState (true, juce::dontSendNotification);
    logoButton.addListener (this);

    addAndMakeVisible (noticeButton);
    noticeButton.setComponentID ("notice");
    noticeLook = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    noticeButton.setLookAndFeel (noticeLook.get());
    noticeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    noticeButton.setToggleState (true, juce::dontSendNotification);
    noticeButton.addListener (this);
    noticeButton.setVisible (false);
    // The image only makes the framework call drawImageButton; the look draws the badge instead.
    const auto logo = picture (BinaryData::logo_png, BinaryData::logo_pngSize);
    noticeButton.setImages (false, false, false, logo, 1.0f, juce::Colours::transparentBlack, logo, 1.0f, juce::Colours::transparentBlack,
                            logo, 1.0f, juce::Colours::transparentBlack, 0.0f);

    // Any size from 75 % to 200 %, the panel's aspect kept, by the corner, the host or the menu.
    setResizable (true, true);
    setResizeLimits (
        juce::roundToInt ((float) windowWidth * EditorZoom::minimum), juce::roundToInt ((float) windowHeight * EditorZoom::minimum),
        juce::roundToInt ((float) windowWidth * EditorZoom::maximum), juce::roundToInt ((float) windowHeight * EditorZoom::maximum));
    getConstrainer()->setFixedAspectRatio ((double) windowWidth / (double) windowHeight);
    cornerLook = std::make_unique<CustomLookAndFeel_Corner>();
    if (resizableCorner != nullptr)
        resizableCorner->setLookAndFeel (cornerLook.get());

    zoomSettings = context.zoomSettings;
    savedZoom = zoomSettings.has_value() ? EditorZoom::load (*zoomSettings) : 1.0f;
    setSize (juce::roundToInt ((float) windowWidth * savedZoom), juce::roundToInt ((float) windowHeight * savedZoom));
    // What the window rounds the stored size to is the stored size: opening it writes nothing.
    savedZoom = laidOutZoom;
    drawBG();
    startTimer (timerPeriodMs);

    if (context.updateServer.has_value())
        updateCheck = std::make_unique<UpdateCheck> ([this] (bool newer) { setUpdateAvailable (newer); }, *context.updateServer);

    addAndMakeVisible (resetButton);
    resetButton.setComponentID ("reset");
    resetButton.addListener (this);
    resetButton.setBounds (214, 89, 86, 32);
    resetLook = std::make_unique<CustomLookAndFeel_ResetBtn>();
    resetButton.setLookAndFeel (resetLook.get());

    prepareForKeyboardAndReaders();
    resized();
}

VantorelAudioProcessorEditor::~VantorelAudioProcessorEditor()
{
    // Cancels a pending query without waiting for it; its answer never reaches this editor.
    updateCheck.reset();
    removeMouseListener (&panelClicks);
    juce::Desktop::getInstance().removeFocusChangeListener (&windowFocus);
    if (auto* source = hostKeySource.getComponent())
        source->removeKeyListener (&hostKeyRoute);
    HostKeys::forget (*this);
    stopTimer();
    cancelPendingUpdate();
    if (zoomChosen)
        saveZoomIfChosen();

    // Detach every look while both sides are alive; the framework asserts on a dangling one.
    for (auto* knob : knobs())
        if (knob != nullptr)
            knob->setLookAndFeel (nullptr);
    for (auto& slider : pinSliders)
        slider->setLookAndFeel (nullptr);
    if (enableButton != nullptr)
        enableButton->setLookAndFeel (nullptr);
    resetButton.setLookAndFeel (nullptr);
    noticeButton.setLookAndFeel (nullptr);
    if (resizableCorner != nullptr)
        resizableCorner->setLookAndFeel (nullptr);
}

void VantorelAudioProcessorEditor::createKnob (VantorelFloatParameter& param, int index)
{
    const auto& knobRow = knobTable[(size_t) index];
    auto knob = std::make_unique<PanelSlider> (juce::Slider::RotaryHorizontalVerticalDrag, knobRow.doubleClickValue);
    knob->setName (param.name);
    knob->setComponentID (param.getParameterID());
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob->setRange (0.0, 1.0, 0.001);
    knob->setSliderSnapsToMousePosition (false);
    knob->setDoubleClickReturnValue (true, knobRow.doubleClickValue);
    knob->setMouseDragSensitivity (knobRow.dragPixelsForFullRange);
    knobLooks[(size_t) index] = std::make_unique<CustomLookAndFeel_RotarySlider>();
    knob->setLookAndFeel (knobLooks[(size_t) index].get());
    knob->addListener (this);
    addAndMakeVisible (*knob);

    std::array<std::unique_ptr<PanelSlider>*, numKnobs> members{&inputKnob, &shapeKnob, &attackKnob, &releaseKnob, &outputKnob};
    *members[(size_t) index] = std::move (knob);
}

void VantorelAudioProcessorEditor::createEnableButton (VantorelBoolParameter& param)
{
    // No button text: the switch is invisible and the background shows its state.
    enableButton = std::make_unique<PanelButton<juce::ToggleButton>>();
    enableButton->setName (param.name);
    enableButton->setComponentID (param.getParameterID());
    enableButton->setToggleState (true, juce::dontSendNotification);
    enableLook = std::make_unique<CustomLookAndFeel_EnableBtn>();
    enableButton->setLookAndFeel (enableLook.get());
    enableButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    enableButton->addListener (this);
    addAndMakeVisible (*enableButton);
}

std::array<PanelSlider*, VantorelAudioProcessorEditor::numKnobs> VantorelAudioProcessorEditor::knobs() const noexcept
{
    return {inputKnob.get(), shapeKnob.get(), attackKnob.get(), releaseKnob.get(), outputKnob.get()};
}

void VantorelAudioProcessorEditor::resized()
{
    const auto zoom = getZoom();
    if (zoom != laidOutZoom)
    {
        laidOutZoom = zoom;
        ticksSinceZoomChange = 0;
        // The menu and the corner are the user's hand; so is a host's resize once the window has
        // been up a while. What a host does while it sets the window up is not a choice to keep.
        const bool byHand = choosingZoom || (resizableCorner != nullptr && resizableCorner->isMouseButtonDown());
        const bool settled = shownSince.has_value() && juce::Time::getMillisecondCounter() - *shownSince >= hostSetUpMs;
        zoomChosen = zoom != savedZoom && (byHand || settled);
    }

    // Every control keeps its panel bounds; one scale shows them where the picture has them.
    const auto transform = panelTransform();
    for (auto* child : getChildren())
        if (child != resizableCorner.get())
            child->setTransform (transform);
    ringDrawn = {};

    if (enableButton == nullptr)
        return;

    const auto power = picture (BinaryData::power_png, BinaryData::power_pngSize);
    enableButton->setBounds (13, 11, power.getWidth(), power.getHeight() / 2);

    const auto all = knobs();
    for (int k = 0; k < numKnobs; ++k)
        all[(size_t) k]->setBounds (knobLeft (k), knobTop, knobSize, knobSize);

    noticeButton.setBounds (482, 6, 24, 24);

    const auto logo = picture (BinaryData::logo_png, BinaryData::logo_pngSize);
    logoButton.setBounds (212, 11, logo.getWidth(), logo.getHeight());
}

juce::Image renderEditorSnapshot (EditorContext context, float scale)
{
    // A picture of the window asks no server and shows the designed size, whatever the user chose.
    context.updateServer.reset();
    context.zoomSettings.reset();
    VantorelAudioProcessorEditor editor (context);
    editor.synchroniseWithParameters (true);
    editor.handleUpdateNowIfNeeded();
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, VantorelAudioProcessorEditor::hostScaleFor (scale));
}
