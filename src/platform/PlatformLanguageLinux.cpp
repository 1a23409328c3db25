#include "PlatformLanguage.h"

// Linux desktops hand the language to programs through the locale variables alone.
juce::String platformLanguageTag() { return {}; }
