#include "editor/VBlankStandIn.h"

VBlankStandIn::VBlankStandIn (juce::Component& contentToWatch) : content (contentToWatch) { startTimer (periodMs); }

VBlankStandIn::~VBlankStandIn()
{
    stopTimer();
    follow (nullptr);
}

void VBlankStandIn::follow (juce::ComponentPeer* peer)
{
    if (peer == watched)
        return;
    // The old window may be gone already; a peer the desktop still lists is alive.
    if (watched != nullptr && juce::ComponentPeer::isValidPeer (watched))
        watched->removeVBlankListener (this);
    watched = peer;
    if (watched != nullptr)
    {
        watched->addVBlankListener (this);
        // A new window gets its own chance to deliver vertical blanks.
        lastVBlankMs = juce::Time::getMillisecondCounterHiRes();
    }
}

void VBlankStandIn::onVBlank() { lastVBlankMs = juce::Time::getMillisecondCounterHiRes(); }

void VBlankStandIn::timerCallback()
{
    follow (content.getPeer());
    if (watched == nullptr || juce::Time::getMillisecondCounterHiRes() - lastVBlankMs < silenceMs)
        return;

    // Painting may dispatch messages that close the window and delete this object with it, so
    // nothing of this object is touched once the paint has begun.
    ++pushes;
    watched->performAnyPendingRepaintsNow();
}
