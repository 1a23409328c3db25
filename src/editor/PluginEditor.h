#pragma once

#include "editor/EditorContext.h"
#include "editor/LookAndFeels.h"
#include "editor/PanelControls.h"
#include "editor/VBlankStandIn.h"
#include "update/UpdateCheck.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

/** The plug-in window: one composed background picture with nineteen controls on top, kept in
    step with the parameters by a 50 ms timer and writing them back inside host gestures. The
    panel is laid out at 512 x 640 and scaled as one picture to the window's size, which the user
    chooses from 75 % to 200 %; the keyboard and screen readers reach every control. */
class VantorelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Timer,
                                     public juce::Button::Listener,
                                     public juce::AsyncUpdater
{
public:
    static constexpr int windowWidth = 512;
    static constexpr int windowHeight = 640;
    static constexpr int timerPeriodMs = 50;
    static constexpr int numKnobs = EditorContext::numKnobs;
    static constexpr int numPins = PinLights::numPins;

    explicit VantorelAudioProcessorEditor (const EditorContext&);
    ~VantorelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    /** Tab and Shift+Tab bring the keyboard into the panel; every other key goes on to the host. */
    bool keyPressed (const juce::KeyPress&) override;
    /** Keys a host hands to its own wrapper around the panel reach the panel too. */
    void parentHierarchyChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The panel's size as a factor of 512 x 640: the window's width over 512. */
    float getZoom() const noexcept;
    /** Resizes the window to `zoom` (checked, within 75 % to 200 %) of 512 x 640. */
    void setZoom (float zoom);
    /** The panel background's menu of sizes, the current one ticked; item IDs are percents. */
    juce::PopupMenu createSizeMenu() const;
    /** From the panel's 512 x 640 coordinates to the window's: the user's size as a scale. */
    juce::AffineTransform panelTransform() const noexcept;
    /** Where the panel area `area` (512 x 640 coordinates) lies in the window. */
    juce::Rectangle<int> panelToWindow (juce::Rectangle<int> area) const;
    /** The control the focus ring surrounds; null while the mouse, not the keyboard, is in use. */
    juce::Component* getFocusRingTarget() const noexcept;
    /** Takes the keyboard from whichever control holds it and leaves the panel with only Tab, so
        that every other key goes to the host: what a click, Escape or leaving the window does. */
    void handKeysBack();
    /** Gives `control` the keyboard on the user's request, taking it from the host if need be. */
    void bringKeysTo (juce::Component& control);

    /** The host's content scale (VST3, LV2 ui:scaleFactor): the window keeps its layout in logical
        pixels and draws from the 2x pictures on a scale above 1. */
    void setScaleFactor (float newScale) override;

    /** The scale used for a host's request: 1 for no usable number, else within 0.5 to 4. */
    static float hostScaleFor (float requested) noexcept;
    static constexpr float minHostScale = 0.5f;
    static constexpr float maxHostScale = 4.0f;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    /** Recomposes the background: panel, number displays, power switch state and logo. */
    void drawBG();

    /** Draws `value` as "%.1f" in seven-segment glyphs into a field of `fieldCells` cells at (x, y);
        `rightAligned` ends the text at the field's right edge. Longer text keeps its first cells. */
    void setNumberDisplay (juce::Graphics& g, int x, int y, bool rightAligned, int fieldCells, double value);

    /** The float parameter whose name equals the slider's component name; null when the first
        equal name belongs to another kind of parameter or no name is equal. */
    VantorelFloatParameter* getParameterForSlider (juce::Slider* slider);

    /** Lays the ten pins on the straight line 0, 0.111 ... 0.888, 0.999, each written and reported
        to the host without a gesture, even when it already holds its value. */
    void resetPins();

    /** Offers the vendor's web page in the interface language; returns when the dialog is closed. */
    void showUpdateDialog();

    /** The version and credits in the interface language; returns when the box is closed. */
    void showAboutBox();

    /** The composed background, at as many pixels per window pixel as the screen showing it. */
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }

    /** A readout's number as last computed (input, shape, attack, release, output). */
    double getDisplayValue (int index) const { return displayValues.at ((size_t) index); }
    void setUpdateAvailable (bool available) noexcept { updateAvailable.store (available); }

private:
    friend juce::Image renderEditorSnapshot (EditorContext, float);

    /** One timer step; the background, pin lights and badge are refreshed only when `showing`. */
    void synchroniseWithParameters (bool showing);
    void copyParameterValues();
    /** Whether the background, a pin light or the badge shows something other than the values. */
    bool isPictureBehind() const noexcept;
    void refreshPicture();

    /** Where the background shows readout `k` and the power switch, in window pixels. */
    juce::Rectangle<int> readoutArea (int k) const noexcept;
    juce::Rectangle<int> switchArea() const noexcept;
    std::array<PanelSlider*, numKnobs> knobs() const noexcept;
    bool isBoundSlider (const juce::Slider*) const noexcept;
    void createKnob (VantorelFloatParameter&, int index);
    void createEnableButton (VantorelBoolParameter&);
    /** Titles, focus order and focus reporting of every control. */
    void prepareForKeyboardAndReaders();
    /** A control gained or lost the keyboard: only Tab, a reader or the program may give it. */
    void controlFocusChanged (bool gained, juce::Component::FocusChangeType cause);
    void keyboardFocusMoved();
    void setKeyboardInUse (bool inUse);
    juce::Rectangle<int> focusRingArea (const juce::Component&) const;
    void saveZoomIfChosen();
    void showSizeMenu();

    /** Sees every mouse press in the panel, on a control too, once: a press hands the keys back,
        and a right-click on the background opens the size menu. */
    struct PanelClicks : juce::MouseListener
    {
        explicit PanelClicks (VantorelAudioProcessorEditor& owner) : editor (owner) {}
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        VantorelAudioProcessorEditor& editor;
    };

    /** Hears the keys a host hands to the window around the panel while no control holds them. */
    struct HostKeyRoute : juce::KeyListener
    {
        explicit HostKeyRoute (VantorelAudioProcessorEditor& owner) : editor (owner) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        VantorelAudioProcessorEditor& editor;
    };

    /** Where the window holding the panel gives the keyboard to the window itself (the Standalone's
        window, a wrapper's), the panel takes it, so that Tab still finds the controls. */
    struct WindowFocus : juce::FocusChangeListener
    {
        explicit WindowFocus (VantorelAudioProcessorEditor& owner) : editor (owner) {}
        void globalFocusChanged (juce::Component* focused) override;
        VantorelAudioProcessorEditor& editor;
    };

    juce::Image backgroundImage;
    const EditorContext context;

    // Declared before the controls so that, whatever the destructor does, no control outlives its look.
    std::array<std::unique_ptr<CustomLookAndFeel_RotarySlider>, numKnobs> knobLooks;
    std::array<std::unique_ptr<CustomLookAndFeel_Slider>, numPins> pinLooks;
    std::unique_ptr<CustomLookAndFeel_EnableBtn> enableLook;
    std::unique_ptr<CustomLookAndFeel_ResetBtn> resetLook;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> noticeLook;

    std::unique_ptr<CustomLookAndFeel_Corner> cornerLook;

    std::unique_ptr<PanelSlider> inputKnob, shapeKnob, attackKnob, releaseKnob, outputKnob;
    std::unique_ptr<PanelButton<juce::ToggleButton>> enableButton;
    PanelButton<juce::ImageButton> logoButton;
    PanelButton<juce::TextButton> resetButton;
    std::array<double, numKnobs> displayValues{};
    // What the background picture shows: it is recomposed only when these differ from the wanted.
    std::array<double, numKnobs> composedValues{};
    bool composedSwitch = false;
    std::array<std::unique_ptr<PanelSlider>, numPins> pinSliders;
    PanelButton<juce::ImageButton> noticeButton;

    // The user's size: read when the window opens, written a moment after the user settles on one.
    std::optional<juce::File> zoomSettings;
    float savedZoom = 1.0f;
    float laidOutZoom = 1.0f;
    int ticksSinceZoomChange = 0;
    bool zoomChosen = false;   // the user set a size not yet written
    bool choosingZoom = false; // inside setZoom
    std::optional<juce::uint32> shownSince;
    // The focus ring shows only while the keyboard moves the focus or changes a value.
    bool keyboardInUse = false;
    bool keyboardOffered = false;
    // The window lost the keyboard while a control held it: getting it back is no reason to
    // give that control the keys again.
    bool focusLeftWindow = false;
    juce::Rectangle<int> ringDrawn;
    PanelClicks panelClicks{*this};
    WindowFocus windowFocus{*this};
    HostKeyRoute hostKeyRoute{*this};
    juce::Component::SafePointer<juce::Component> hostKeySource;

    // Written by the update check's own thread.
    std::atomic<bool> updateAvailable{false};
    // Declared after the flag it writes, so that it lets go of the flag first.
    std::unique_ptr<UpdateCheck> updateCheck;

    // Without it a Windows window with no vertical blank never shows a change after its first paint.
    VBlankStandIn vblankStandIn{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessorEditor)
};

/** The editor's window as it shows after its first refresh, rendered without a screen at `scale`
    physical pixels per window pixel (a 2 gives 1024 x 1280 pixels drawn from the 2x pictures;
    values are taken as a host's, see hostScaleFor). The editor is created without an update check,
    refreshed once as if showing, snapshotted and destroyed. Message thread only. */
juce::Image renderEditorSnapshot (EditorContext context, float scale = 1.0f);
