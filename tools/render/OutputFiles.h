#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** Makes the folder `target` goes into. Parallel jobs writing into one new folder race to make it,
    so a folder that exists afterwards counts as made, whoever made it. */
bool makeFolderOf (const juce::File& target);

/** Writes through a temporary sibling, so a failed run never leaves a half-written output.
    Throws std::runtime_error naming the file. */
void writeBytesAtomically (const juce::File& target, const juce::MemoryBlock& bytes);
void writePng (const juce::File& target, const juce::Image& image);
