#pragma once
// Icons of an image list, each drawn once onto one background colour and kept side by
// side in one bitmap, so that showing one again is a single copy. Wine draws every
// image-list icon through device contexts and bitmaps made for that one drawing, which
// made painting a list of files cost more than reading the folder. The copy looks
// exactly like the image list's own drawing on that background.

#include <windows.h>
#include <commctrl.h>

#include <unordered_map>

#include "common/handles.h"

namespace tolvane::shellview {

class IconStrip {
public:
    IconStrip() = default;
    IconStrip(const IconStrip&) = delete;
    IconStrip& operator=(const IconStrip&) = delete;

    // Draws icon index of images at (x, y) of target as it shows on background. False
    // when it cannot be kept (no such icon, no memory); the caller then draws it itself.
    bool Draw(HIMAGELIST images, int index, COLORREF background, HDC target, int x, int y);

private:
    int SlotOf(int index, HDC like);
    bool Grow(HDC like);
    void Clear();

    HIMAGELIST images_ = nullptr;
    COLORREF background_ = CLR_NONE;
    SIZE iconSize_{};
    // The bitmap outlives the DC it is selected into: members go in reverse order.
    GdiObject bitmap_;
    MemoryDc dc_;
    int capacity_ = 0;                    // slots in bitmap_
    std::unordered_map<int, int> slots_;  // image-list index -> slot
};

}  // namespace tolvane::shellview
