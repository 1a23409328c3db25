#pragma once

#include <cstddef>

/** Counts heap allocations made by the calling thread while a ScopedAllocationCount lives.
    Link support/AllocationCounter.cpp, which replaces the global operator new and malloc; plug-ins
    the executable loads resolve to them too. Sanitizer builds keep their own allocator: then
    isAvailable() is false and nothing is counted. */
struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;
    /** Of those, the ones below the plug-in's own code (see CountedModule.h); all if none is marked. */
    std::size_t countInOwnCode() const;
    static bool isAvailable() noexcept;
};
