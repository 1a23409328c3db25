#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sends a window's pending repaints to the screen where the system gives no vertical blank.

    The framework's Windows windows only collect repaint requests, and hand them to the system
    when a vertical blank arrives from DXGI. Where none arrives (no display adapter output for the
    monitor, a remote session, Wine), nothing after the first paint would ever reach the screen.
    While the window has had no vertical blank for a while, this pushes the pending repaints out
    itself, about as often as a display would; otherwise it stays idle. */
class VBlankStandIn : private juce::Timer, private juce::ComponentPeer::VBlankListener
{
public:
    /** Watches the window that `content` shows in, whichever that is at the time. */
    explicit VBlankStandIn (juce::Component& content);
    ~VBlankStandIn() override;

    /** How many times it has pushed repaints out, for tests. */
    int getNumPushes() const noexcept { return pushes; }

    static constexpr int periodMs = 16;
    /** A window whose vertical blanks stopped this long ago is pushed. */
    static constexpr double silenceMs = 100.0;

private:
    void timerCallback() override;
    void onVBlank() override;
    void follow (juce::ComponentPeer*);

    juce::Component& content;
    juce::ComponentPeer* watched = nullptr;
    double lastVBlankMs = -1.0e9;
    int pushes = 0;

    JUCE_DECLARE_NON_COPYABLE (VBlankStandIn)
};
