#include "PlatformLanguage.h"

// Windows keeps the display language in the user's settings; programs get no LANG.
juce::String platformLanguageTag() { return juce::SystemStats::getDisplayLanguage(); }
