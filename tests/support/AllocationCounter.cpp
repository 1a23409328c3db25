/*
 * Stands in for the C allocator and the global operator new so that heap calls can be counted per
 * thread. Plain new goes through allocate() to the replaced malloc, which calls count() and then
 * hands the request to glibc. While a scope is live on the thread, count() asks
 * countedmodule::locate() whose code is on the stack and raises the thread's counters to match. In
 * sanitizer builds, stubs take the place of all this.
 */
#include "AllocationCounter.h"
#include "CountedModule.h"
#include "RealtimeTrace.h"
#include "SanitizerBuild.h"

#include <cstdlib>
#include <new>

#if VANTOREL_RUNTIME_OWNS_ALLOCATOR

ScopedAllocationCount::ScopedAllocationCount() = default;
ScopedAllocationCount::~ScopedAllocationCount() = default;
std::size_t ScopedAllocationCount::count() const { return 0; }
std::size_t ScopedAllocationCount::countInOwnCode() const { return 0; }
bool ScopedAllocationCount::isAvailable() noexcept { return false; }

#else

// glibc's own entry points: calling malloc from inside its replacement would recurse without end.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

namespace
{
// One set per thread, so other threads cannot disturb a scope's counts. A second scope on the same
// thread would zero the same counters, so scopes there must not nest.
thread_local bool counting = false;
thread_local bool walkingStack = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t ownAllocations = 0;

void count() noexcept
{
    if (counting && !walkingStack)
    {
        walkingStack = true; // the stack walk may allocate, and must not count itself
        const auto where = countedmodule::locate();
        walkingStack = false;
        // With a module selected, a call that has none of its frames on the stack does not count.
        // One from its framework part raises only allocations, one beneath own code raises both.
        if (where == countedmodule::Where::outside)
            return;

        ++allocations;
        if (where == countedmodule::Where::ownCode)
            ++ownAllocations;
        traceRealtimeEvent ("heap allocation on a counted thread:");
    }
}

void* allocate (std::size_t size)
{
    // No count() here: std::malloc is the replacement below, and counting in both would make one
    // new read as 2. A size of 0 becomes 1 because malloc (0) may return null, which here would
    // throw.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    // __libc_memalign bypasses the replaced malloc, so the count is taken here.
    count();
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The C allocator is replaced too: the framework allocates through malloc as well as new.
extern "C" void* malloc (std::size_t size)
{
    count();
    return __libc_malloc (size);
}
extern "C" void* calloc (std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, std::size_t size)
{
    count();
    return __libc_realloc (p, size);
}

ScopedAllocationCount::ScopedAllocationCount()
{
    allocations = 0;
    ownAllocations = 0;
    counting = true;
}
ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }
std::size_t ScopedAllocationCount::count() const { return allocations; }
std::size_t ScopedAllocationCount::countInOwnCode() const { return ownAllocations; }
bool ScopedAllocationCount::isAvailable() noexcept { return true; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// free is not replaced, so blocks from both plain and aligned new go back to glibc, which made
// them.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif
