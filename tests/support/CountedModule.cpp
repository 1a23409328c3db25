/*
 * Tells from the call stack whether the running code was reached through one chosen module, and
 * through which part of it. select() finds the module among the loaded ones and records its
 * executable segments, load address and path. markOwnCode() then reads that file's symbol table
 * and records the functions whose names match. locate() compares stack frames with both tables.
 * select() has to come first, as it clears the own-code ranges and supplies the path and load
 * address.
 */
#include "CountedModule.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <execinfo.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <string>
#include <vector>

namespace countedmodule
{
namespace
{
    struct Range
    {
        std::uintptr_t begin = 0, end = 0;
        bool contains (const void* address) const noexcept { return (std::uintptr_t) address >= begin && (std::uintptr_t) address < end; }
    };

    // Fixed storage: the ranges are read from inside malloc and pthread replacements.
    constexpr int maxModuleRanges = 8;
    constexpr int maxOwnRanges = 1024;
    Range moduleRanges[maxModuleRanges];
    Range ownRanges[maxOwnRanges];
    std::atomic<int> numModuleRanges{0}, numOwnRanges{0};
    std::atomic<bool> active{false};
    std::uintptr_t loadBias = 0;
    std::string modulePath;

    struct Search
    {
        const char* ending;
        int found = 0;
    };

    int collect (dl_phdr_info* info, size_t, void* data)
    {
        auto& search = *static_cast<Search*> (data);
        const auto nameLength = info->dlpi_name != nullptr ? std::strlen (info->dlpi_name) : 0;
        const auto endingLength = std::strlen (search.ending);
        // The length check keeps the pointer from starting before the name. For "/a/b.so" and
        // "b.so" the comparison starts at 7 - 4 = 3.
        if (nameLength < endingLength || std::strcmp (info->dlpi_name + nameLength - endingLength, search.ending) != 0)
            return 0;

        for (int i = 0; i < info->dlpi_phnum && search.found < maxModuleRanges; ++i)
        {
            const auto& header = info->dlpi_phdr[i];
            if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
            {
                const auto begin = (std::uintptr_t) (info->dlpi_addr + header.p_vaddr);
                moduleRanges[search.found++] = Range{begin, begin + header.p_memsz};
            }
        }
        loadBias = (std::uintptr_t) info->dlpi_addr;
        modulePath = info->dlpi_name;
        // A nonzero result ends dl_iterate_phdr, so the first matching module is the one used.
        return 1;
    }

    template <typename T>
    const T* at (const std::vector<char>& file, std::size_t offset, std::size_t count = 1)
    {
        // Null if the items would run past the end of the file: two 24-byte symbols at offset 60
        // need 108 bytes, so a 100-byte file gives null.
        return offset + sizeof (T) * count <= file.size() ? reinterpret_cast<const T*> (file.data() + offset) : nullptr;
    }
} // namespace

bool select (const char* pathEnding)
{
    active.store (false);
    numModuleRanges.store (0);
    numOwnRanges.store (0);
    if (pathEnding == nullptr)
        return true;

    // The first stack walk loads the unwinder; done here, not inside a counted call.
    void* frames[4];
    backtrace (frames, 4);

    Search search{pathEnding};
    dl_iterate_phdr (collect, &search);
    numModuleRanges.store (search.found);
    // Without a match active stays false and locate() answers ownCode for every call, just as
    // after select (nullptr).
    active.store (search.found > 0);
    return search.found > 0;
}

int markOwnCode (std::initializer_list<const char*> nameParts)
{
    std::ifstream stream (modulePath, std::ios::binary);
    const std::vector<char> file ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    const auto* header = at<Elf64_Ehdr> (file, 0);
    if (header == nullptr || std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
        return 0;
    const auto* sections = at<Elf64_Shdr> (file, header->e_shoff, header->e_shnum);
    if (sections == nullptr)
        return 0;

    int found = 0;
    for (int s = 0; s < header->e_shnum; ++s)
    {
        // SHT_SYMTAB is the full table, local functions included; a stripped module has none, and
        // the result is then 0. sh_link is the index of the section that holds the names.
        if (sections[s].sh_type != SHT_SYMTAB || sections[s].sh_link >= header->e_shnum)
            continue;
        const auto& strings = sections[sections[s].sh_link];
        const auto count = sections[s].sh_size / sizeof (Elf64_Sym);
        const auto* symbols = at<Elf64_Sym> (file, sections[s].sh_offset, count);
        if (symbols == nullptr || strings.sh_offset + strings.sh_size > file.size())
            continue;

        for (std::size_t i = 0; i < count && found < maxOwnRanges; ++i)
        {
            const auto& symbol = symbols[i];
            if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_size == 0 || symbol.st_name >= strings.sh_size)
                continue;
            const std::string name (file.data() + strings.sh_offset + symbol.st_name);
            for (const auto* part : nameParts)
            {
                if (name.find (part) != std::string::npos)
                {
                    // Symbol values are relative to the load address. With a bias of 0x7000, a
                    // value of 0x1200 and a size of 0x40, the range runs from 0x8200 up to but not
                    // including 0x8240.
                    const auto begin = loadBias + symbol.st_value;
                    ownRanges[found++] = Range{begin, begin + symbol.st_size};
                    // One range per function, even when several parts match its name.
                    break;
                }
            }
        }
    }
    numOwnRanges.store (found);
    return found;
}

Where locate() noexcept
{
    if (!active.load (std::memory_order_relaxed))
        return Where::ownCode;

    void* frames[64];
    const auto n = backtrace (frames, 64);
    bool inModule = false;
    for (int f = 0; f < n; ++f)
    {
        // One own-code frame among those captured decides, so framework code called from own code
        // counts as own. A module frame only sets a flag, since an own-code frame may follow
        // further out.
        for (int r = 0, end = numOwnRanges.load (std::memory_order_relaxed); r < end; ++r)
            if (ownRanges[r].contains (frames[f]))
                return Where::ownCode;
        for (int r = 0, end = numModuleRanges.load (std::memory_order_relaxed); r < end; ++r)
            inModule = inModule || moduleRanges[r].contains (frames[f]);
    }
    return inModule ? Where::framework : Where::outside;
}
} // namespace countedmodule
