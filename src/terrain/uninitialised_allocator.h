// uninitialised_allocator.h - an allocator that leaves the elements a vector grows by
// uninitialised, and the float list the terrains keep their big tables in.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Leaves the elements a vector grows by uninitialised: a list sized once and then written
// whole costs one pass over fresh memory instead of a zero-fill and a second pass. Copies and
// explicit values are constructed as usual.
template <typename T>
struct UninitialisedAllocator {
    using value_type = T;

    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}

    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T, typename U>
bool operator==(const UninitialisedAllocator<T>&, const UninitialisedAllocator<U>&) {
    return true;
}
template <typename T, typename U>
bool operator!=(const UninitialisedAllocator<T>&, const UninitialisedAllocator<U>&) {
    return false;
}

// The terrains' big float tables: vertex lists, texture coordinate tables.
using FloatList = std::vector<float, UninitialisedAllocator<float>>;
