#pragma once

#include <juce_core/juce_core.h>

/** True when both paths lead to one existing file, however they are spelt (links, "..", symlinked
    folders): the system's own identity of the file decides, not the text of the path. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** `folder` as the system resolves it, links followed; empty when it cannot be resolved. */
juce::String resolvedFolder (const juce::String& folder);

/** True when `a` and `b` name one file, existing or not: the same file by identity, or the same
    name in one folder as the system resolves it (ignoring case where `foldCase`). */
bool isSameDestination (const juce::File& a, const juce::File& b, bool foldCase);

/** Whether the file system holding `folder` (or its nearest existing parent) treats names that
    differ only in case as one file: always on Windows; elsewhere found by probing the folder. */
bool foldsCase (const juce::File& folder);
