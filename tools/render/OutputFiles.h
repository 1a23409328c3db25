#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "Interruption.h"

#include <optional>

/** Makes the folder `target` goes into. Parallel jobs writing into one new folder race to make it,
    so a folder that exists afterwards counts as made, whoever made it. */
bool makeFolderOf (const juce::File& target);

/** Where a file is written before it is complete: a hidden sibling, ".NAME.XXXXXXXX.part", that
    no glob of audio files picks up and that commit() moves over the target in one step. Destroyed
    uncommitted, it removes the temporary and the target stays as it was; registered meanwhile, so
    that a second request to stop, which ends the process at once, removes it too. */
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();
    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    const juce::File& getFile() const noexcept { return temp; }
    /** Replaces the target with the temporary; false when the system refuses. */
    bool commit();

private:
    juce::File target, temp;
    std::optional<RegisteredTemporary> registration; ///< after temp: unregistered once it is removed
    bool committed = false;
};

/** Writes through a temporary sibling, so a failed run never leaves a half-written output.
    Throws std::runtime_error naming the file. */
void writeBytesAtomically (const juce::File& target, const juce::MemoryBlock& bytes);
void writePng (const juce::File& target, const juce::Image& image);
