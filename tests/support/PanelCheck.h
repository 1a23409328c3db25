#pragma once

#include <juce_core/juce_core.h>

/** The panel check of PanelCheck.cpp, given its arguments; returns the exit code. */
int runPanelCheck (const juce::StringArray& args);
