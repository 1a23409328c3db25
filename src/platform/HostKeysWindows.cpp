#include "platform/HostKeys.h"

// The framework's Windows windows post every key they leave unused to their parent window, which
// in a plug-in is the host's, so nothing here needs to step in.
void HostKeys::leaveWithHost (juce::Component&) {}
void HostKeys::forget (juce::Component&) {}
bool HostKeys::keepsKeysWithHost (const juce::Component&) { return false; }

bool HostKeys::windowHasKeys (const juce::Component& panel)
{
    auto* peer = panel.getPeer();
    return peer != nullptr && peer->isFocused();
}

void HostKeys::takeKeys (juce::Component&, const std::function<void()>& focusControl) { focusControl(); }
bool HostKeys::giveKeysBack (juce::Component&) { return false; }
bool HostKeys::passOn (juce::Component&, const juce::KeyPress&) { return false; }
