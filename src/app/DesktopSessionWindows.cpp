#include "DesktopSession.h"

// A Windows program started by a signed-in user always has a desktop to show its window on.
juce::String missingDesktopSession() { return {}; }
