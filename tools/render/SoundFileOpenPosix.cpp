#include "SoundFileOpen.h"

// An open file can always be unlinked here.
void SoundFileCloser::operator() (SNDFILE* file) const noexcept { sf_close (file); }

SoundFileHandle openSoundFile (const juce::File& file, int mode, SF_INFO& info, WhileOpen, juce::String& error)
{
    SoundFileHandle handle (sf_open (file.getFullPathName().toRawUTF8(), mode, &info));
    if (handle == nullptr)
        error = sf_strerror (nullptr);
    return handle;
}
