// allocation_count.cpp - the benchmark's heap-allocation counter: the global operator new and
// delete replaced, and malloc and its kin wrapped, in this program only.
#include <pthread.h>

#include <atomic>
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

#if !defined(TARVOK_BENCH_SANITIZED)
// glibc's own entry points, under the names it exports for wrappers like these.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
#endif

namespace {

std::atomic<bool> counting(false);
std::atomic<int64_t> news(0);
std::atomic<int64_t> mallocs(0);
pthread_t countingThread;

void countNew() {
    if (counting.load(std::memory_order_relaxed)) news.fetch_add(1, std::memory_order_relaxed);
}

// Straight to the C library, so that operator new is not counted a second time as a malloc.
void* rawAllocate(size_t size) {
#if defined(TARVOK_BENCH_SANITIZED)
    return std::malloc(size);
#else
    return __libc_malloc(size);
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

// Like the viewer, the benchmark ends on a failed allocation.
void* allocate(size_t size) {
    countNew();
    void* p = rawAllocate(size == 0 ? 1 : size);
    if (p == nullptr) std::abort();
    return p;
}

void* allocateAligned(size_t size, std::align_val_t alignment) {
    countNew();
    void* p = rawAllocateAligned(size == 0 ? 1 : size, static_cast<size_t>(alignment));
    if (p == nullptr) std::abort();
    return p;
}

#if !defined(TARVOK_BENCH_SANITIZED)
void countMalloc() {
    if (counting.load(std::memory_order_relaxed) &&
        pthread_equal(pthread_self(), countingThread) != 0) {
        mallocs.fetch_add(1, std::memory_order_relaxed);
    }
}
#endif

}  // namespace

namespace allocations {

void start() {
    news.store(0);
    mallocs.store(0);
    countingThread = pthread_self();
    counting.store(true);
}

void stop() { counting.store(false); }

int64_t newCount() { return news.load(); }

int64_t mallocCount() { return mallocs.load(); }

bool mallocCounted() {
#if defined(TARVOK_BENCH_SANITIZED)
    return false;
#else
    return true;
#endif
}

}  // namespace allocations

#if !defined(TARVOK_BENCH_SANITIZED)
extern "C" void* malloc(size_t size) noexcept {
    countMalloc();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) noexcept {
    countMalloc();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size) noexcept {
    countMalloc();
    return __libc_realloc(pointer, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept {
    countMalloc();
    return __libc_memalign(alignment, size);
}
#endif

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    countNew();
    return rawAllocate(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    countNew();
    return rawAllocate(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
