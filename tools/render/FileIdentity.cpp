#include "FileIdentity.h"

// The one place where the renderer asks the system itself about files: each platform its own way.
#if JUCE_WINDOWS
#include "WindowsApi.h"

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

// Windows' own file systems ignore case in names, whatever the folder.
bool foldsCase (const juce::File&) { return true; }

#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool foldsCase (const juce::File& folder)
{
    // A folder not made yet takes its nearest parent's behaviour (ext4's casefold flag is inherited).
    auto existing = folder;
    while (!existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto name = ".vantorel-case-probe-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toLowerCase();
        const auto probe = existing.getChildFile (name);
        const int fd = open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false; // a folder we cannot write to gets no output from us either
        }
        close (fd);
        struct stat swapped
        {
        };
        const bool folds = stat (existing.getChildFile (name.toUpperCase()).getFullPathName().toRawUTF8(), &swapped) == 0;
        unlink (probe.getFullPathName().toRawUTF8());
        return folds;
    }
    return false;
}
#endif

bool isSameDestination (const juce::File& a, const juce::File& b, bool foldCase)
{
    if (a == b || isSameFile (a, b))
        return true;
    const auto nameA = a.getFileName(), nameB = b.getFileName();
    if (foldCase ? !nameA.equalsIgnoreCase (nameB) : nameA != nameB)
        return false;
    // The folders by identity too, so a link to a folder or a case-swapped folder name is that folder.
    const auto folderA = a.getParentDirectory(), folderB = b.getParentDirectory();
    return folderA == folderB || isSameFile (folderA, folderB);
}
