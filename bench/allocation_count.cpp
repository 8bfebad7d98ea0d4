// allocation_count.cpp - the benchmark's heap-allocation counter: every global operator new
// and delete replaced, and every C allocation entry point wrapped, in this program only, on
// every thread. Each allocation is told apart by its caller: this program's own code (the
// viewer's core, the benchmark, the headless backend, and the templates they instantiate) or a
// shared library (the GL driver, the C and C++ runtimes).
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVOK_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TARVOK_BENCH_SANITIZED 1
#endif
#endif

// The linker's marks around this program's code: a return address between them is a call
// from our own code.
extern "C" char __executable_start;
extern "C" char etext;

#if !defined(TARVOK_BENCH_SANITIZED)
// glibc's own allocator under the names it exports for wrappers like these. Every wrapper
// below goes straight to one of them, so that no allocation is counted twice (operator new is
// not counted again as the malloc under it).
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void* __libc_valloc(size_t size);
extern "C" void* __libc_pvalloc(size_t size);
extern "C" void __libc_free(void* pointer);
#endif

namespace {

// Constant-initialised: the C library and the driver allocate before main, and from threads
// of their own.
std::atomic<bool> counting(false);
std::atomic<int64_t> ourNews(0);
std::atomic<int64_t> otherNews(0);
std::atomic<int64_t> ourMallocs(0);
std::atomic<int64_t> otherMallocs(0);
std::atomic<int64_t> deletes(0);
std::atomic<int64_t> frees(0);
// The program break as last seen after a C allocation call, and how often it moved while
// counting: each move is a brk call of the C library's (sbrk(0) only reads its cached value).
std::atomic<void*> lastBreak(nullptr);
std::atomic<int64_t> breakMoves(0);

void noteBreak() {
    void* now = sbrk(0);
    if (lastBreak.exchange(now, std::memory_order_relaxed) != now &&
        counting.load(std::memory_order_relaxed)) {
        breakMoves.fetch_add(1, std::memory_order_relaxed);
    }
}

bool fromOurCode(const void* caller) {
    const char* address = static_cast<const char*>(caller);
    return address >= &__executable_start && address < &etext;
}

void count(const void* caller, std::atomic<int64_t>& ours, std::atomic<int64_t>& others) {
    if (!counting.load(std::memory_order_relaxed)) return;
    (fromOurCode(caller) ? ours : others).fetch_add(1, std::memory_order_relaxed);
}

void countRelease(const void* pointer, std::atomic<int64_t>& releases) {
    if (pointer != nullptr && counting.load(std::memory_order_relaxed)) {
        releases.fetch_add(1, std::memory_order_relaxed);
    }
}

void* rawAllocate(size_t size) {
#if defined(TARVOK_BENCH_SANITIZED)
    return std::malloc(size);
#else
    void* p = __libc_malloc(size);
    noteBreak();
    return p;
#endif
}

void* rawAllocateAligned(size_t size, size_t alignment) {
#if defined(TARVOK_BENCH_SANITIZED)
    // aligned_alloc wants a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
#else
    return __libc_memalign(alignment, size);
#endif
}

void rawFree(void* pointer) {
#if defined(TARVOK_BENCH_SANITIZED)
    std::free(pointer);
#else
    __libc_free(pointer);
    noteBreak();
#endif
}

// Like the viewer, the benchmark ends on a failed allocation rather than throwing.
void* allocate(const void* caller, size_t size) {
    count(caller, ourNews, otherNews);
    void* p = rawAllocate(size == 0 ? 1 : size);
    if (p == nullptr) std::abort();
    return p;
}

void* allocateAligned(const void* caller, size_t size, std::align_val_t alignment) {
    count(caller, ourNews, otherNews);
    void* p = rawAllocateAligned(size == 0 ? 1 : size, static_cast<size_t>(alignment));
    if (p == nullptr) std::abort();
    return p;
}

void* allocateOrNull(const void* caller, size_t size) noexcept {
    count(caller, ourNews, otherNews);
    return rawAllocate(size == 0 ? 1 : size);
}

void* allocateAlignedOrNull(const void* caller, size_t size,
                            std::align_val_t alignment) noexcept {
    count(caller, ourNews, otherNews);
    return rawAllocateAligned(size == 0 ? 1 : size, static_cast<size_t>(alignment));
}

void release(void* pointer) noexcept {
    countRelease(pointer, deletes);
    rawFree(pointer);
}

#if !defined(TARVOK_BENCH_SANITIZED)
void countMalloc(const void* caller) { count(caller, ourMallocs, otherMallocs); }
#endif

}  // namespace

namespace allocations {

void start() {
    ourNews.store(0);
    otherNews.store(0);
    ourMallocs.store(0);
    otherMallocs.store(0);
    deletes.store(0);
    frees.store(0);
    breakMoves.store(0);
    lastBreak.store(sbrk(0));
    counting.store(true);
}

void stop() { counting.store(false); }

Counts counts() {
    Counts c;
    c.ourNews = ourNews.load();
    c.otherNews = otherNews.load();
    c.ourMallocs = ourMallocs.load();
    c.otherMallocs = otherMallocs.load();
    c.deletes = deletes.load();
    c.frees = frees.load();
    c.breakMoves = breakMoves.load();
    return c;
}

bool mallocCounted() {
#if defined(TARVOK_BENCH_SANITIZED)
    return false;
#else
    return true;
#endif
}

}  // namespace allocations

// The caller is the return address of the entry point itself: these functions are called
// from outside, never inlined into their callers.
#define TARVOK_CALLER __builtin_return_address(0)

#if !defined(TARVOK_BENCH_SANITIZED)
extern "C" void* malloc(size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    void* p = __libc_malloc(size);
    noteBreak();
    return p;
}

extern "C" void* calloc(size_t count, size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    void* p = __libc_calloc(count, size);
    noteBreak();
    return p;
}

extern "C" void* realloc(void* pointer, size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    void* p = __libc_realloc(pointer, size);
    noteBreak();
    return p;
}

extern "C" void* reallocarray(void* pointer, size_t count, size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(pointer, count * size);
}

extern "C" void free(void* pointer) noexcept {
    countRelease(pointer, frees);
    __libc_free(pointer);
    noteBreak();
}

extern "C" int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    // A power of two and a multiple of a pointer's size, as the C library demands.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) {
        return EINVAL;
    }
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    return __libc_memalign(alignment, size);
}

extern "C" void* memalign(size_t alignment, size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    return __libc_memalign(alignment, size);
}

extern "C" void* valloc(size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    return __libc_valloc(size);
}

extern "C" void* pvalloc(size_t size) noexcept {
    countMalloc(TARVOK_CALLER);
    return __libc_pvalloc(size);
}
#endif

void* operator new(size_t size) { return allocate(TARVOK_CALLER, size); }
void* operator new[](size_t size) { return allocate(TARVOK_CALLER, size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(TARVOK_CALLER, size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(TARVOK_CALLER, size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return allocateAligned(TARVOK_CALLER, size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return allocateAligned(TARVOK_CALLER, size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrNull(TARVOK_CALLER, size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrNull(TARVOK_CALLER, size, alignment);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
