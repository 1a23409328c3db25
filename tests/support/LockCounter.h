#pragma once

#include <array>
#include <cstddef>

/** Counts blocking synchronisation (mutex, read-write lock, spin lock and semaphore waits) done
    by the calling thread while a ScopedLockCount lives. Link support/LockCounter.cpp, which
    replaces those pthread entry points in the executable; plug-ins it loads resolve to them too.
    Sanitizer builds leave the entry points to the sanitizer: then isAvailable() is false. */
class ScopedLockCount
{
public:
    static constexpr std::size_t maxObjects = 8;

    ScopedLockCount();
    ~ScopedLockCount();

    static bool isAvailable() noexcept;

    std::size_t count() const noexcept;
    /** Of those, the ones below the plug-in's own code (see CountedModule.h); all if none is marked. */
    std::size_t countInOwnCode() const noexcept;

    /** The distinct lock objects taken, in order of first use (at most maxObjects kept). */
    std::size_t numObjects() const noexcept;
    const void* object (std::size_t index) const noexcept;
};

/** Counts acquisitions of one lock object by every thread while it lives: compared with the
    audio thread's own count, it shows whether any other thread ever takes that lock. */
class ScopedLockWatch
{
public:
    explicit ScopedLockWatch (const void* lockObject);
    ~ScopedLockWatch();

    std::size_t acquisitions() const noexcept;
};
