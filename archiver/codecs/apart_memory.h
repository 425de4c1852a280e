#pragma once
// Memory for a decoder's state that no other thread's shares a cache line with. Decoders of
// entries side by side run on threads of their own, but the heap hands out blocks asked
// for at about the same time next to each other: a decoder's state, written with every
// symbol, would share a line with its neighbour's, and the line would go back and forth
// between processors (PPMd's model spent half its time so). Portable C++.

#include <cstddef>
#include <cstdint>
#include <new>

namespace tolvane::unpack {

// A line and the one a processor fetches with it.
inline constexpr size_t kApartFromOtherThreads = 128;

// size bytes on lines of their own (aligned, and the size rounded up), or null when there
// is no memory: the libraries' allocation hooks say so by null.
inline void* AllocateApart(size_t size) noexcept {
    if (size > SIZE_MAX - kApartFromOtherThreads) return nullptr;
    const size_t rounded = (size + kApartFromOtherThreads - 1) / kApartFromOtherThreads * kApartFromOtherThreads;
    return ::operator new(rounded, std::align_val_t{kApartFromOtherThreads}, std::nothrow);
}

inline void FreeApart(void* block) noexcept { ::operator delete(block, std::align_val_t{kApartFromOtherThreads}); }

}  // namespace tolvane::unpack
