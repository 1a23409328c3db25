#pragma once

#include <cstddef>

/** Counts heap allocations made by the calling thread while a ScopedAllocationCount lives.
    Link support/AllocationCounter.cpp, which replaces the global operator new. */
struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;
};
