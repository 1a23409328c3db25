#include "SoundFileOpen.h"

#include "WindowsApi.h"

#include <algorithm>
#include <cstdio>

// libsndfile's own Windows open shares read and write but not delete, so while it held a
// temporary, a second Ctrl-C could not remove it. A temporary is opened here by its wide name with
// every share mode, and libsndfile reads and writes it through these callbacks. Inputs keep the
// library's open, which also knows headerless files by their extension.
namespace
{
HANDLE handleOf (void* user) { return static_cast<HANDLE> (user); }

sf_count_t lengthOf (void* user)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx (handleOf (user), &size) ? size.QuadPart : -1;
}

sf_count_t seekTo (sf_count_t offset, int whence, void* user)
{
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER to{}, at{};
    to.QuadPart = offset;
    return SetFilePointerEx (handleOf (user), to, &at, method) ? at.QuadPart : -1;
}

sf_count_t positionOf (void* user) { return seekTo (0, SEEK_CUR, user); }

// ReadFile and WriteFile take 32-bit counts: larger requests go in pieces.
constexpr sf_count_t largestPiece = 1 << 30;

sf_count_t readInto (void* destination, sf_count_t count, void* user)
{
    sf_count_t done = 0;
    while (done < count)
    {
        DWORD got = 0;
        const auto piece = (DWORD) std::min (count - done, largestPiece);
        if (!ReadFile (handleOf (user), static_cast<char*> (destination) + done, piece, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    return done;
}

sf_count_t writeFrom (const void* source, sf_count_t count, void* user)
{
    sf_count_t done = 0;
    while (done < count)
    {
        DWORD put = 0;
        const auto piece = (DWORD) std::min (count - done, largestPiece);
        if (!WriteFile (handleOf (user), static_cast<const char*> (source) + done, piece, &put, nullptr) || put == 0)
            break;
        done += put;
    }
    return done;
}

SF_VIRTUAL_IO callbacks{lengthOf, seekTo, readInto, writeFrom, positionOf};

juce::String systemMessage (DWORD code)
{
    wchar_t* text = nullptr;
    const auto flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    juce::String message;
    if (FormatMessageW (flags, nullptr, code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr) != 0 && text != nullptr)
        message = juce::String (text).trim();
    LocalFree (text);
    return "System error : " + (message.isEmpty() ? "code " + juce::String ((juce::int64) code) : message);
}
} // namespace

int SoundFileCloser::close (SNDFILE* file) const noexcept
{
    const int result = sf_close (file);
    if (systemHandle != nullptr && !CloseHandle (handleOf (systemHandle)))
        return result != 0 ? result : SF_ERR_SYSTEM;
    return result;
}

SoundFileHandle openSoundFile (const juce::File& file, int mode, SF_INFO& info, WhileOpen use, juce::String& error)
{
    if (use == WhileOpen::kept)
    {
        SoundFileHandle handle (sf_wchar_open (file.getFullPathName().toWideCharPointer(), mode, &info));
        if (handle == nullptr)
            error = sf_strerror (nullptr);
        return handle;
    }
    const bool reading = mode == SFM_READ;
    HANDLE system = CreateFileW (file.getFullPathName().toWideCharPointer(), reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, reading ? OPEN_EXISTING : CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (system == INVALID_HANDLE_VALUE)
    {
        error = systemMessage (GetLastError());
        return {};
    }
    SoundFileHandle handle (sf_open_virtual (&callbacks, mode, &info, system), SoundFileCloser{system});
    if (handle == nullptr)
    {
        error = sf_strerror (nullptr);
        CloseHandle (system);
    }
    return handle;
}
