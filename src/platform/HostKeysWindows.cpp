#include "platform/HostKeys.h"

// The framework's Windows windows post every key they leave unused to their parent window, which
// in a plug-in is the host's.
bool HostKeys::passOn (juce::Component&, const juce::KeyPress&) { return false; }
