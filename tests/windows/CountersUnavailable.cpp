#include "support/AllocationCounter.h"
#include "support/CountedModule.h"
#include "support/LockCounter.h"

// Windows has no symbol interposition for malloc and the lock entry points: the counters report
// themselves unavailable and the tests that need them skip, as in the sanitizer builds.

ScopedAllocationCount::ScopedAllocationCount() = default;
ScopedAllocationCount::~ScopedAllocationCount() = default;
std::size_t ScopedAllocationCount::count() const { return 0; }
std::size_t ScopedAllocationCount::countInOwnCode() const { return 0; }
bool ScopedAllocationCount::isAvailable() noexcept { return false; }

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

namespace countedmodule
{
bool select (const char*) { return false; }
int markOwnCode (std::initializer_list<const char*>) { return 0; }
Where locate() noexcept { return Where::ownCode; }
} // namespace countedmodule
