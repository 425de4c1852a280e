/*
 * Answers an icon draw by copying a cell from a one-row bitmap of icons already painted on a
 * single background. Draw first empties the strip when the list, background or icon size differs
 * from the last call. SlotOf then finds the icon's cell or paints a new one, with Grow making room
 * when the row is full.
 */
#include "shellview/icon_strip.h"

#include <utility>

namespace tolvane::shellview {

bool IconStrip::Draw(HIMAGELIST images, int index, COLORREF background, HDC target, int x, int y) {
    if (!images || index < 0 || index >= ImageList_GetImageCount(images) || background == CLR_NONE) return false;
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(images, &cx, &cy)) return false;
    const SIZE size{cx, cy};
    if (images != images_ || background != background_ || size.cx != iconSize_.cx || size.cy != iconSize_.cy) {
        Clear();
        images_ = images;
        background_ = background;
        iconSize_ = size;
    }
    const int slot = SlotOf(index, target);
    if (slot < 0) return false;
    return ::BitBlt(target, x, y, iconSize_.cx, iconSize_.cy, dc_.get(), slot * iconSize_.cx, 0, SRCCOPY) != FALSE;
}

int IconStrip::SlotOf(int index, HDC like) {
    if (const auto found = slots_.find(index); found != slots_.end()) return found->second;
    // Slots are given out in order without gaps, so the map's size is the next free one: after 16
    // icons it is 16, which no longer fits the first bitmap's slots 0 to 15.
    const int slot = static_cast<int>(slots_.size());
    if (slot >= capacity_ && !Grow(like)) return -1;
    // The image list's own drawing on a background of that colour, as a list view does it.
    const RECT place{slot * iconSize_.cx, 0, (slot + 1) * iconSize_.cx, iconSize_.cy};
    const GdiObject brush(::CreateSolidBrush(background_));
    if (!brush || !::FillRect(dc_.get(), &place, static_cast<HBRUSH>(brush.get()))) return -1;
    if (!ImageList_DrawEx(images_, index, dc_.get(), place.left, place.top, iconSize_.cx, iconSize_.cy, background_,
                          CLR_DEFAULT, ILD_NORMAL))
        return -1;
    // Recorded only once both steps have succeeded; after a failed paint the next new icon gets
    // the same slot and fills it afresh.
    slots_.emplace(index, slot);
    return slot;
}

bool IconStrip::Grow(HDC like) {
    const int capacity = capacity_ ? capacity_ * 2 : 16;
    MemoryDc dc(::CreateCompatibleDC(like));
    GdiObject bitmap(::CreateCompatibleBitmap(like, capacity * iconSize_.cx, iconSize_.cy));
    if (!dc || !bitmap) return false;
    ::SelectObject(dc.get(), bitmap.get());
    if (dc_ && !::BitBlt(dc.get(), 0, 0, capacity_ * iconSize_.cx, iconSize_.cy, dc_.get(), 0, 0, SRCCOPY))
        return false;
    // The old DC goes first, because the old bitmap is still selected into it.
    dc_ = std::move(dc);
    bitmap_ = std::move(bitmap);
    capacity_ = capacity;
    return true;
}

void IconStrip::Clear() {
    dc_ = MemoryDc();
    bitmap_ = GdiObject();
    capacity_ = 0;
    slots_.clear();
}

}  // namespace tolvane::shellview
