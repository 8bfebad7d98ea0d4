// parallel_work.h - work shared out over the cores, and a count one thread raises while others
// wait for it: what the level-of-detail load reads its map and builds its chunks with.
//
// A C++ library without threads (MinGW's win32-threads flavour; the cross build takes the
// POSIX one, but a build folder configured before it may still name the other) runs the same
// work on the calling thread, in an order that needs no waiting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define TARVOK_NO_THREADS 1
#else
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

// How many threads the system runs at once, at least one.
inline int coreCount() {
#if defined(TARVOK_NO_THREADS)
    return 1;
#else
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#endif
}

// Runs job(i) for i from 0 to count - 1, in order of i as far as each thread goes, on up to
// `threads` threads, this one included. A thread the system will not start leaves its share
// to the others.
template <typename Job>
void runInParallel(int64_t count, int threads, const Job& job) {
#if defined(TARVOK_NO_THREADS)
    (void)threads;
    for (int64_t i = 0; i < count; ++i) job(i);
#else
    std::atomic<int64_t> next(0);
    const auto worker = [&] {
        for (int64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
    };
    const int64_t wanted = std::min<int64_t>(std::max(threads, 1), count) - 1;
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(std::max<int64_t>(wanted, 0)));
    for (int64_t t = 0; t < wanted; ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
#endif
}

// Runs `later` on a thread of its own while `first` runs here, and returns when both are
// done; `later` may wait on what `first` raises. Without threads, or when no thread can be
// started, `first` runs to its end and then `later`.
template <typename First, typename Later>
void runBeside(const First& first, const Later& later) {
#if !defined(TARVOK_NO_THREADS)
    std::thread beside;
    try {
        beside = std::thread(later);
    } catch (const std::system_error&) {
    }
    if (beside.joinable()) {
        first();
        beside.join();
        return;
    }
#endif
    first();
    later();
}

// A count that only grows, and waits for it to reach a value.
class RaisedCount {
public:
    void raise(int64_t to) {
#if defined(TARVOK_NO_THREADS)
        value = std::max(value, to);
#else
        {
            const std::lock_guard<std::mutex> lock(mutex);
            value = std::max(value, to);
        }
        raised.notify_all();
#endif
    }

    void waitFor(int64_t atLeast) const {
#if !defined(TARVOK_NO_THREADS)
        std::unique_lock<std::mutex> lock(mutex);
        raised.wait(lock, [&] { return value >= atLeast; });
#else
        (void)atLeast;
#endif
    }

private:
    int64_t value = 0;
#if !defined(TARVOK_NO_THREADS)
    mutable std::mutex mutex;
    mutable std::condition_variable raised;
#endif
};
