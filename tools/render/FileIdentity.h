#pragma once

#include <juce_core/juce_core.h>

/** True when both paths lead to one existing file, however they are spelt (links, "..", symlinked
    folders): the system's own identity of the file decides, not the text of the path. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** `folder` as the system resolves it, links followed; empty when it cannot be resolved. */
juce::String resolvedFolder (const juce::String& folder);
