#pragma once
// Memory for a decoder's state that no other thread's shares a cache line with. Decoders of
// entries side by side run on threads of their own, but the heap hands out blocks asked
// for at about the same time next to each other: a decoder's state, written with every
// symbol, would share a line with its neighbour's, and the line would go back and forth
// between processors (PPMd's model spent half its time so). Aligned by hand, over malloc:
// the C++ runtime's aligned allocation calls msvcrt's _aligned_malloc, which Windows 7's
// msvcrt.dll does not export. Portable C++.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tolvane::archiver::codecs {

// A line and the one a processor fetches with it.
inline constexpr size_t kApartFromOtherThreads = 128;

// size bytes on lines of their own (aligned, and the size rounded up), or null when there
// is no memory: the libraries' allocation hooks say so by null.
inline void* AllocateApart(size_t size) noexcept {
    constexpr size_t kLine = kApartFromOtherThreads;
    if (size > SIZE_MAX - 2 * kLine) return nullptr;
    const size_t rounded = (size + kLine - 1) / kLine * kLine;
    // A line more: room to align, and for the block malloc gave just before the start
    // (malloc's own alignment leaves at least a pointer's room there).
    void* const block = std::malloc(rounded + kLine);
    if (!block) return nullptr;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLine) & ~uintptr_t{kLine - 1};
    reinterpret_cast<void**>(start)[-1] = block;
    return reinterpret_cast<void*>(start);
}

inline void FreeApart(void* start) noexcept {
    if (start) std::free(static_cast<void**>(start)[-1]);
}

}  // namespace tolvane::archiver::codecs
