#pragma once

// Address, thread and memory sanitizers own malloc and the pthread entry points; a test binary
// that replaced them as well would corrupt their bookkeeping, so the counters step aside there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VANTOREL_SANITIZED)
#define VANTOREL_RUNTIME_OWNS_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VANTOREL_RUNTIME_OWNS_ALLOCATOR 1
#endif
#endif

#ifndef VANTOREL_RUNTIME_OWNS_ALLOCATOR
#define VANTOREL_RUNTIME_OWNS_ALLOCATOR 0
#endif
