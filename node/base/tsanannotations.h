#pragma once

// Qt's thread joins are invisible to ThreadSanitizer when Qt itself is not instrumented;
// these tell it about an ordering that really exists. No-ops in every other build.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void happens_before(void* addr) {
    __tsan_release(addr);
}
inline void happens_after(void* addr) {
    __tsan_acquire(addr);
}
#else
inline void happens_before(void*) {}
inline void happens_after(void*) {}
#endif
