#include "SoundFileOpen.h"

// An open file can always be unlinked here.
int SoundFileCloser::close (SNDFILE* file) const noexcept { return sf_close (file); }

SoundFileHandle openSoundFile (const juce::File& file, int mode, SF_INFO& info, WhileOpen, juce::String& error)
{
    SoundFileHandle handle (sf_open (file.getFullPathName().toRawUTF8(), mode, &info));
    if (handle == nullptr)
        error = sf_strerror (nullptr);
    return handle;
}
