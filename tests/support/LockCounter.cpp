/*
 * Replaces the pthread and semaphore entry points with wrappers that report the lock to `note` and
 * then call the C library's own function. `note` feeds two separate tallies: one per thread for
 * ScopedLockCount, limited to the selected module, and one across all threads for ScopedLockWatch,
 * limited to one address. Both live in variables of this file, not in the objects, so use one
 * count per thread and one watch at a time. When the sanitizer runtime owns the allocator, nothing
 * is replaced and the results are zero.
 */
#include "LockCounter.h"
#include "CountedModule.h"
#include "RealtimeTrace.h"
#include "SanitizerBuild.h"

#include <atomic>

#if !VANTOREL_RUNTIME_OWNS_ALLOCATOR

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

namespace
{
// Per thread, so counting needs no atomics and other threads' locks stay out. The results must
// therefore be read on the thread that did the counting.
thread_local bool counting = false;
thread_local bool walkingStack = false;
thread_local std::size_t acquisitions = 0;
thread_local std::size_t ownAcquisitions = 0;
thread_local std::array<const void*, ScopedLockCount::maxObjects> objects{};
thread_local std::size_t numObjectsSeen = 0;

// nullptr means that no watch is active.
std::atomic<const void*> watched{nullptr};
std::atomic<std::size_t> watchedAcquisitions{0};

countedmodule::Where whereIsThisCall() noexcept
{
    walkingStack = true; // the stack walk may lock, and must not count itself
    const auto where = countedmodule::locate();
    walkingStack = false;
    return where;
}

// Runs before the real call, so it counts attempts: a trylock that fails is counted too.
void note (const volatile void* object) noexcept
{
    if (counting && !walkingStack)
    {
        const auto where = whereIsThisCall();
        if (where != countedmodule::Where::outside)
        {
            ++acquisitions;
            if (where == countedmodule::Where::ownCode)
                ++ownAcquisitions;
            traceRealtimeEvent ("lock taken on a counted thread:");
            bool known = false;
            // Keeps the distinct addresses in order of first use: taking A, B, A gives three
            // acquisitions and two objects. Once the array is full, new objects still raise the
            // count but are not recorded.
            for (std::size_t i = 0; i < numObjectsSeen; ++i)
                known = known || objects[i] == const_cast<const void*> (object);
            if (!known && numObjectsSeen < objects.size())
                objects[numObjectsSeen++] = const_cast<const void*> (object);
        }
    }

    // Outside the `counting` test, so it sees every thread and ignores the module selection. The
    // null check keeps a null argument from matching the idle state. Relaxed order is enough, as
    // the address is only compared, never followed.
    if (object != nullptr && watched.load (std::memory_order_relaxed) == const_cast<const void*> (object))
        watchedAcquisitions.fetch_add (1, std::memory_order_relaxed);
}

/** The C library's own entry point, looked up once; dlsym takes the loader's internal lock,
    not one of the functions replaced here. */
template <typename Fn>
Fn next (std::atomic<Fn>& cache, const char* name) noexcept
{
    auto fn = cache.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        // RTLD_NEXT searches after this object; an ordinary lookup could find the wrapper itself
        // and recurse without end. Two threads arriving together may both look the name up, and
        // then store the same address.
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_release);
    }
    return fn;
}
} // namespace

// Defines one wrapper. `real` is static in each expansion, so every function has its own cache,
// and #name turns the function's name into the symbol to look up.
#define VANTOREL_FORWARD(ret, name, params, args, object)                                                                                  \
    extern "C" ret name params                                                                                                             \
    {                                                                                                                                      \
        static std::atomic<ret (*) params> real{nullptr};                                                                                  \
        note (object);                                                                                                                     \
        return next (real, #name) args;                                                                                                    \
    }

VANTOREL_FORWARD (int, pthread_mutex_lock, (pthread_mutex_t * m), (m), m)
VANTOREL_FORWARD (int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), m)
VANTOREL_FORWARD (int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t), m)
VANTOREL_FORWARD (int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), l)
VANTOREL_FORWARD (int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), l)
VANTOREL_FORWARD (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l), l)
VANTOREL_FORWARD (int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l), l)
VANTOREL_FORWARD (int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t), l)
VANTOREL_FORWARD (int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t), l)
VANTOREL_FORWARD (int, pthread_spin_lock, (pthread_spinlock_t * l), (l), l)
VANTOREL_FORWARD (int, sem_wait, (sem_t * s), (s), s)
VANTOREL_FORWARD (int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t), s)

ScopedLockCount::ScopedLockCount()
{
    acquisitions = 0;
    ownAcquisitions = 0;
    numObjectsSeen = 0;
    // Set last, after the tallies are cleared. A second instance on the same thread would restart
    // them, and its destructor would end counting for both.
    counting = true;
}
ScopedLockCount::~ScopedLockCount() { counting = false; }
bool ScopedLockCount::isAvailable() noexcept { return true; }
std::size_t ScopedLockCount::count() const noexcept { return acquisitions; }
std::size_t ScopedLockCount::countInOwnCode() const noexcept { return ownAcquisitions; }
std::size_t ScopedLockCount::numObjects() const noexcept { return numObjectsSeen; }
// `objects` is not cleared between counts; the bound hides entries left from an earlier one.
const void* ScopedLockCount::object (std::size_t index) const noexcept { return index < numObjectsSeen ? objects[index] : nullptr; }

ScopedLockWatch::ScopedLockWatch (const void* lockObject)
{
    // Cleared before the address is published, so that no acquisition seen by the new watch is
    // wiped out.
    watchedAcquisitions.store (0);
    watched.store (lockObject);
}
ScopedLockWatch::~ScopedLockWatch() { watched.store (nullptr); }
std::size_t ScopedLockWatch::acquisitions() const noexcept { return watchedAcquisitions.load(); }

#else

ScopedLockCount::ScopedLockCount() = default;
ScopedLockCount::~ScopedLockCount() = default;
bool ScopedLockCount::isAvailable() noexcept { return false; }
std::size_t ScopedLockCount::count() const noexcept { return 0; }
std::size_t ScopedLockCount::countInOwnCode() const noexcept { return 0; }
std::size_t ScopedLockCount::numObjects() const noexcept { return 0; }
const void* ScopedLockCount::object (std::size_t) const noexcept { return nullptr; }

ScopedLockWatch::ScopedLockWatch (const void*) {}
ScopedLockWatch::~ScopedLockWatch() = default;
std::size_t ScopedLockWatch::acquisitions() const noexcept { return 0; }

#endif
