#include "editor/PluginEditor.h"

#include "editor/ControlTexts.h"
#include "editor/DialogTexts.h"
#include "editor/EditorPictures.h"
#include "editor/EditorZoom.h"
#include "editor/UiLanguage.h"

#include <BinaryData.h>

#include <charconv>
#include <cmath>

namespace
{
struct KnobRow
{
    const char* parameterId;
    double doubleClickValue;
    int dragPixelsForFullRange;
};

// In knob order: input, shape, attack, release, output.
constexpr std::array<KnobRow, VantorelAudioProcessorEditor::numKnobs> knobTable{{
    {"dbInput", 0.5, 500},
    {"dbShape", 0.64, 500},
    {"dbAttack", 0.15, 500},
    {"dbRelease", 0.2, 1000},
    {"dbOutput", 0.5, 500},
}};

constexpr int knobLeft (int k) { return 23 + 98 * k; }
constexpr int knobTop = 473;
constexpr int knobSize = 74;
constexpr int pinLeft (int i) { return 72 + 38 * i; }
constexpr int displayLeft (int k) { return 20 + 98 * k; }
constexpr int displayTop = 576;
constexpr int displayCells = 5;
// The user's size is written once it has stood still this many timer ticks, not on every step of a drag.
constexpr int ticksBeforeSavingZoom = 10;
constexpr juce::uint32 hostSetUpMs = 1000;

juce::Image picture (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

float rawValue (const juce::AudioProcessorParameter& param) { return param.getValue(); }

/** The readouts use their own units: dB for the gains, ms for the times, 0..100 for shape. */
double displayValueFor (int knob, double v)
{
    switch (knob)
    {
    case 0:
    case 4:
        return 40.0 * v - 20.0;
    case 1:
        return 100.0 * v;
    case 2:
        return 100.0 * v + 0.1;
    default:
        return 300.0 * v + 15.0;
    }
}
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

void VantorelAudioProcessorEditor::prepareForKeyboardAndReaders()
{
    setTitle ("Vantorel");
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Any click, on a control too, puts the keyboard's focus ring away.
    addMouseListener (this, true);

    int order = 1;
    const auto prepare = [this, &order] (auto& control, const juce::String& title)
    {
        control.setTitle (title);
        control.setWantsKeyboardFocus (true);
        control.setExplicitFocusOrder (order++);
        control.onFocusChange = [this] { keyboardFocusMoved(); };
        control.onKeyUse = [this] { setKeyboardInUse (true); };
    };

    for (int i = 0; i < numPins; ++i)
    {
        auto& pin = *pinSliders[(size_t) i];
        prepare (pin, ControlTexts::pinTitle (i));
        pin.textFromValueFunction = [this, i] (double v) { return ControlTexts::pinValueText (v, context.pinLights.isLit (i)); };
        pin.valueFromTextFunction = [&pin] (const juce::String& text) { return ControlTexts::pinValueFromText (text, pin.getValue()); };
    }

    const auto all = knobs();
    for (int k = 0; k < numKnobs; ++k)
    {
        auto& knob = *all[(size_t) k];
        prepare (knob, context.knobs[(size_t) k]->name);
        knob.textFromValueFunction = [k] (double v) { return ControlTexts::knobValueText (k, v); };
        knob.valueFromTextFunction = [k, &knob] (const juce::String& text)
        { return ControlTexts::knobValueFromText (k, text, knob.getValue()); };
    }

    if (enableButton != nullptr)
        prepare (*enableButton, context.enable.name);
    prepare (resetButton, "Reset pins");
    prepare (logoButton, "About Vantorel");
    prepare (noticeButton, "Update available");
}

std::unique_ptr<juce::AccessibilityHandler> VantorelAudioProcessorEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

bool VantorelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Tab into the panel from the window itself: the first control, or with Shift the last shown.
    if (!key.isKeyCode (juce::KeyPress::tabKey) || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return false;
    // From a control, the framework moves the focus on in the controls' order.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && focused != this && isParentOf (focused))
        return false;
    setKeyboardInUse (true);
    juce::Component* target = pinSliders.front().get();
    if (key.getModifiers().isShiftDown())
        target = noticeButton.isVisible() ? static_cast<juce::Component*> (&noticeButton) : static_cast<juce::Component*> (&logoButton);
    target->grabKeyboardFocus();
    return true;
}

juce::Component* VantorelAudioProcessorEditor::getFocusRingTarget() const noexcept
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (!keyboardInUse || focused == nullptr || focused == this || !isParentOf (focused) || !focused->isVisible())
        return nullptr;
    return focused;
}

juce::Rectangle<int> VantorelAudioProcessorEditor::focusRingArea (const juce::Component& control) const
{
    return panelToWindow (control.getBounds().expanded (4));
}

void VantorelAudioProcessorEditor::keyboardFocusMoved()
{
    if (!ringDrawn.isEmpty())
        repaint (ringDrawn);
    ringDrawn = {};
    if (auto* target = getFocusRingTarget())
    {
        ringDrawn = focusRingArea (*target);
        repaint (ringDrawn);
    }
}

void VantorelAudioProcessorEditor::setKeyboardInUse (bool inUse)
{
    if (keyboardInUse == inUse)
        return;
    keyboardInUse = inUse;
    keyboardFocusMoved();
}

void VantorelAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    auto* target = getFocusRingTarget();
    if (target == nullptr)
        return;
    if (const auto transform = panelTransform(); !transform.isIdentity())
        g.addTransform (transform);
    g.setColour (juce::Colour (0xffff8a1c));
    g.drawRoundedRectangle (target->getBounds().toFloat().expanded (2.5f), 4.0f, 2.0f);
}

void VantorelAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    setKeyboardInUse (false);
    if (e.eventComponent != this || !e.mods.isPopupMenu())
        return;

    const juce::Component::SafePointer<VantorelAudioProcessorEditor> self (this);
    createSizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                    [self] (int percent)
                                    {
                                        if (self != nullptr && percent > 0)
                                            self->setZoom ((float) percent / 100.0f);
                                    });
}

juce::PopupMenu VantorelAudioProcessorEditor::createSizeMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");
    const auto current = juce::roundToInt (getZoom() * 100.0f);
    for (const auto percent : EditorZoom::menuPercents)
        menu.addItem (percent, juce::String (percent) + " %", true, percent == current);
    return menu;
}

float VantorelAudioProcessorEditor::getZoom() const noexcept
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return 1.0f;
    return std::min ((float) getWidth() / (float) windowWidth, (float) getHeight() / (float) windowHeight);
}

void VantorelAudioProcessorEditor::setZoom (float zoom)
{
    const auto checked = EditorZoom::sanitise (zoom);
    const juce::ScopedValueSetter<bool> chosen (choosingZoom, true);
    setSize (juce::roundToInt ((float) windowWidth * checked), juce::roundToInt ((float) windowHeight * checked));
}

juce::Rectangle<int> VantorelAudioProcessorEditor::panelToWindow (juce::Rectangle<int> area) const
{
    const auto transform = panelTransform();
    return transform.isIdentity() ? area : area.toFloat().transformedBy (transform).getSmallestIntegerContainer();
}

juce::AffineTransform VantorelAudioProcessorEditor::panelTransform() const noexcept
{
    // Exactly none at 100 %, so that the designed size draws the same pixels as ever.
    const auto zoom = getZoom();
    return zoom == 1.0f ? juce::AffineTransform() : juce::AffineTransform::scale (zoom);
}

void VantorelAudioProcessorEditor::saveZoomIfChosen()
{
    // Tried once per choice: a settings folder that refuses writes is no reason to keep trying.
    if (zoomSettings.has_value())
        EditorZoom::save (*zoomSettings, laidOutZoom);
    savedZoom = laidOutZoom;
    zoomChosen = false;
}

std::array<PanelSlider*, VantorelAudioProcessorEditor::numKnobs> VantorelAudioProcessorEditor::knobs() const noexcept
{
    return {inputKnob.get(), shapeKnob.get(), attackKnob.get(), releaseKnob.get(), outputKnob.get()};
}

//==============================================================================
void VantorelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // A window the host made a little off the panel's aspect shows black beside the panel.
    if (panelToWindow (getLocalBounds().withSize (windowWidth, windowHeight)) != getLocalBounds())
        g.fillAll (juce::Colours::black);
    if (const auto transform = panelTransform(); !transform.isIdentity())
        g.addTransform (transform);

    // A new zoom, host scale or a move to a screen of another scale: recompose once at the
    // resolution this context shows, so that the panel and readouts stay sharp.
    const int resolution = pictureResolutionFor (physicalScaleOf (g));
    if (backgroundImage.getWidth() != windowWidth * resolution)
    {
        backgroundImage = juce::Image (juce::Image::ARGB, windowWidth * resolution, windowHeight * resolution, true);
        drawBG();
    }

    useResamplingFor (g, resolution);
    g.drawImage (backgroundImage, 0, 0, windowWidth, windowHeight, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
}

void VantorelAudioProcessorEditor::setScaleFactor (float newScale) { AudioProcessorEditor::setScaleFactor (hostScaleFor (newScale)); }

float VantorelAudioProcessorEditor::hostScaleFor (float requested) noexcept
{
    if (!std::isfinite (requested) || requested <= 0.0f)
        return 1.0f;
    return juce::jlimit (minHostScale, maxHostScale, requested);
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

//==============================================================================
void VantorelAudioProcessorEditor::drawBG()
{
    // Drawn in window coordinates; the picture has as many pixels per window pixel as the screen
    // that last painted it.
    juce::Graphics g (backgroundImage);
    g.addTransform (juce::AffineTransform::scale ((float) (backgroundImage.getWidth() / windowWidth)));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const ScaledPicture panel (EditorPicture::background, g);
    panel.draw (g, {0, 0, windowWidth, windowHeight}, {0, 0, panel.getWidth(), panel.getHeight()});

    for (int k = 0; k < numKnobs; ++k)
        setNumberDisplay (g, displayLeft (k), displayTop, true, displayCells, displayValues[(size_t) k]);

    composedValues = displayValues;
    composedSwitch = enableButton->getToggleState();

    const ScaledPicture power (EditorPicture::power, g);
    const int powerFrame = composedSwitch ? 1 : 0;
    power.drawFrame (g, powerFrame, power.getHeight() / 2, 13, 11);

    const ScaledPicture logo (EditorPicture::logo, g);
    logo.draw (g, {212, 11, logo.getWidth(), logo.getHeight()}, {0, 0, logo.getWidth(), logo.getHeight()});
}

void VantorelAudioProcessorEditor::setNumberDisplay (juce::Graphics& g, int x, int y, bool rightAligned, int fieldCells, double value)
{
    const ScaledPicture digits (EditorPicture::digits, g);
    const ScaledPicture point (EditorPicture::point, g);
    const int cellWidth = digits.getWidth();
    const int glyphHeight = digits.getHeight() / 11;

    // One decimal with a point whatever the C locale: a host may have set a comma locale, and
    // the digit strip has no comma.
    std::array<char, 64> text{};
    const auto written = std::to_chars (text.data(), text.data() + text.size() - 1, value, std::chars_format::fixed, 1);
    const auto formatted = written.ec == std::errc() ? (int) (written.ptr - text.data()) : 0;
    const int n = std::min (formatted, juce::jlimit (0, 15, fieldCells));
    text[(size_t) n] = 0;
    if (n == 0)
        return;

    int pen = rightAligned ? x + (fieldCells - n) * cellWidth : x;
    for (int j = 0; j < n; ++j)
    {
        const char ch = text[(size_t) j];
        if (j > 0)
            pen += text[(size_t) j - 1] == '.' ? point.getWidth() : cellWidth;

        if (ch == '.')
        {
            point.draw (g, {pen, y, point.getWidth(), point.getHeight()}, {0, 0, point.getWidth(), point.getHeight()});
            continue;
        }

        const int cell = (ch >= '0' && ch <= '9') ? ch - '0' : (ch == '-' ? 10 : 0);
        digits.draw (g, {pen, y, cellWidth, glyphHeight}, {0, cell * glyphHeight, cellWidth, glyphHeight});
    }
}

void VantorelAudioProcessorEditor::handleAsyncUpdate()
{
    const auto shownValues = composedValues;
    const bool shownSwitch = composedSwitch;
    drawBG();

    // Only the readouts and the switch change between two compositions.
    for (int k = 0; k < numKnobs; ++k)
        if (composedValues[(size_t) k] != shownValues[(size_t) k])
            repaint (panelToWindow (readoutArea (k)));
    if (composedSwitch != shownSwitch)
        repaint (panelToWindow (switchArea()));
}

juce::Rectangle<int> VantorelAudioProcessorEditor::readoutArea (int k) const noexcept
{
    const auto digits = picture (BinaryData::digits_png, BinaryData::digits_pngSize);
    const auto point = picture (BinaryData::point_png, BinaryData::point_pngSize);
    return {displayLeft (k), displayTop, displayCells * digits.getWidth(), std::max (digits.getHeight() / 11, point.getHeight())};
}

juce::Rectangle<int> VantorelAudioProcessorEditor::switchArea() const noexcept
{
    const auto power = picture (BinaryData::power_png, BinaryData::power_pngSize);
    return {13, 11, power.getWidth(), power.getHeight() / 2};
}

//==============================================================================
VantorelFloatParameter* VantorelAudioProcessorEditor::getParameterForSlider (juce::Slider* slider)
{
    auto params = context.processor.getParameters();
    for (auto* param : params)
        if (param->getName (100) == slider->getName())
            return dynamic_cast<VantorelFloatParameter*> (param);
    return nullptr;
}

bool VantorelAudioProcessorEditor::isBoundSlider (const juce::Slider* slider) const noexcept
{
    for (auto* knob : knobs())
        if (knob == slider)
            return true;
    for (auto& pin : pinSliders)
        if (pin.get() == slider)
            return true;
    return false;
}

void VantorelAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* param = getParameterForSlider (slider);
    if (param == nullptr || !isBoundSlider (slider))
        return;

    param->setValueNotifyingHost (param->convertTo0to1 ((float) slider->getValue()));
}

void VantorelAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* param = getParameterForSlider (slider))
        param->beginChangeGesture();
}

void VantorelAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* param = getParameterForSlider (slider))
        param->endChangeGesture();
}

//==============================================================================
void VantorelAudioProcessorEditor::timerCallback()
{
    if (zoomChosen && ++ticksSinceZoomChange >= ticksBeforeSavingZoom)
        saveZoomIfChosen();
    if (!shownSince.has_value() && isShowing())
        shownSince = juce::Time::getMillisecondCounter();
    // The Standalone's window is the user's whole workspace: it takes the keyboard once it shows.
    if (!keyboardOffered && context.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && isShowing())
    {
        keyboardOffered = true;
        grabKeyboardFocus();
    }

    copyParameterValues();
    // Asking whether the window shows is a round trip to the X server: only when there is news.
    if (isPictureBehind() && isShowing())
        refreshPicture();
}

void VantorelAudioProcessorEditor::synchroniseWithParameters (bool showing)
{
    copyParameterValues();
    if (showing)
        refreshPicture();
}

void VantorelAudioProcessorEditor::copyParameterValues()
{
    enableButton->setToggleState (rawValue (context.enable) >= 0.5f, juce::dontSendNotification);

    const auto all = knobs();
    for (int k = 0; k < numKnobs; ++k)
    {
        const auto v = context.knobs[(size_t) k]->get();
        all[(size_t) k]->setValue (v, juce::dontSendNotification);
        displayValues[(size_t) k] = displayValueFor (k, (double) v);
    }

    for (int i = 0; i < numPins; ++i)
        pinSliders[(size_t) i]->setValue (context.pins[(size_t) i]->get(), juce::dontSendNotification);
}

bool VantorelAudioProcessorEditor::isPictureBehind() const noexcept
{
    if (displayValues != composedValues || enableButton->getToggleState() != composedSwitch ||
        noticeButton.isVisible() != updateAvailable.load())
        return true;
    for (const auto& look : pinLooks)
        if (look->isStale())
            return true;
    return false;
}

void VantorelAudioProcessorEditor::refreshPicture()
{
    noticeButton.setVisible (updateAvailable.load());

    // A thumb whose light flipped since it was drawn; moved controls repaint themselves.
    for (int i = 0; i < numPins; ++i)
    {
        const auto& look = *pinLooks[(size_t) i];
        if (look.isStale())
        {
            if (look.thumbArea().isEmpty())
                pinSliders[(size_t) i]->repaint();
            else
                pinSliders[(size_t) i]->repaint (look.thumbArea());
        }
    }

    // At most one rebuild queued, however slow the message thread is, and none while the picture
    // already shows these values.
    const bool changed = displayValues != composedValues || enableButton->getToggleState() != composedSwitch;
    if (changed && !isUpdatePending())
        triggerAsyncUpdate();
}

//==============================================================================
void VantorelAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton || button == &noticeButton)
    {
        // The dialogs run modal loops, during which the host may close this editor.
        const juce::Component::SafePointer<VantorelAudioProcessorEditor> self (this);
        if (updateAvailable.load())
            showUpdateDialog();
        if (self != nullptr)
            showAboutBox();
        return;
    }

    if (button == &resetButton)
        resetPins();

    juce::AudioProcessorParameter* target = nullptr;
    auto params = context.processor.getParameters();
    for (auto* param : params)
    {
        if (param->getName (100) == button->getName())
        {
            target = param;
            break;
        }
    }

    if (target == nullptr || !target->isBoolean() || button != enableButton.get())
        return;

    const bool newState = enableButton->getToggleState();
    target->beginChangeGesture();
    if ((target->getValue() >= 0.5f) != newState)
    {
        const float value = newState ? 1.0f : 0.0f;
        target->setValue (value);
        target->sendValueChangedMessageToListeners (value);
    }
    target->endChangeGesture();
}

void VantorelAudioProcessorEditor::resetPins()
{
    for (int k = 1; k <= numPins; ++k)
    {
        auto& pin = *context.pins[(size_t) k - 1];
        // The last pin stops at 0.999, one step short of the top.
        const auto value = (float) ((k - 1) * 0.111);
        const auto normalised = pin.convertTo0to1 (value);
        static_cast<juce::AudioProcessorParameter&> (pin).setValue (normalised);
        pin.sendValueChangedMessageToListeners (normalised);
    }
}

void VantorelAudioProcessorEditor::showUpdateDialog()
{
    const auto texts = updateDialogTexts (currentUiLanguage());
    juce::AlertWindow dialog (texts.title, texts.message, juce::MessageBoxIconType::WarningIcon);
    for (const auto& button : texts.buttons)
        dialog.addButton (button.text, button.result);

    if (dialog.runModalLoop() == 1)
        UpdateCheck::homePageUrl (context.updateServer.value_or (UpdateServer{})).launchInDefaultBrowser();
}

void VantorelAudioProcessorEditor::showAboutBox()
{
    const auto texts = aboutBoxTexts (currentUiLanguage());
    juce::AlertWindow box (texts.title, texts.message, juce::MessageBoxIconType::NoIcon);
    for (const auto& button : texts.buttons)
        box.addButton (button.text, button.result);
    box.runModalLoop();
}

//==============================================================================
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
