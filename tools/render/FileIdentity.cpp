#include "FileIdentity.h"

// The one place where the renderer asks the system itself about files: each platform its own way.
#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstdlib>
#include <optional>

namespace
{
struct Identity
{
    DWORD volume, high, low;
};

std::optional<Identity> identityOf (const juce::File& file)
{
    // Zero access rights and backup semantics open folders too, and never change the file.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);
    if (!known)
        return std::nullopt;
    return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto x = identityOf (a), y = identityOf (b);
    return x.has_value() && y.has_value() && x->volume == y->volume && x->high == y->high && x->low == y->low;
}

juce::String resolvedFolder (const juce::String& folder)
{
    std::array<wchar_t, 32768> resolved{};
    if (_wfullpath (resolved.data(), folder.toWideCharPointer(), resolved.size()) == nullptr)
        return {};
    return juce::String (resolved.data());
}

#else
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb{};
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

juce::String resolvedFolder (const juce::String& folder)
{
    char resolved[PATH_MAX];
    if (realpath (folder.toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}
#endif
