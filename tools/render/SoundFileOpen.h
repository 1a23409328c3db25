#pragma once

#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <memory>

/** Closes a libsndfile handle and, where the system needs one, the file handle beneath it. */
struct SoundFileCloser
{
    void* systemHandle = nullptr;
    /** sf_close's result: not 0 when the file could not be finished. */
    int close (SNDFILE* file) const noexcept;
    void operator() (SNDFILE* file) const noexcept { close (file); }
};
using SoundFileHandle = std::unique_ptr<SNDFILE, SoundFileCloser>;

/** Whether a second Ctrl-C may have to remove the file while it is open: our temporaries. */
enum class WhileOpen
{
    kept,
    deletable
};

/** Opens `file` for libsndfile in `mode` (SFM_READ or SFM_WRITE), by its full name on every
    system; null, with `error` set, when it cannot. One implementation per platform.
    libsndfile's error text lives in one global, so callers keep one open at a time. */
SoundFileHandle openSoundFile (const juce::File& file, int mode, SF_INFO& info, WhileOpen use, juce::String& error);
