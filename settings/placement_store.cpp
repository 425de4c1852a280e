#include "settings/placement_store.h"

#include <optional>
#include <string>

#include "common/dpi.h"
#include "settings/placement_text.h"
#include "settings/registry_text.h"

namespace tolvane {
namespace {

const wchar_t kFlags[] = L"Flags";
const wchar_t kShowCmd[] = L"ShowCmd";
const wchar_t kPixelsPerInch[] = L"PixelsPerInch";
const wchar_t kNormPos[] = L"NormPos";
const wchar_t kMinMaxPos[] = L"MinMaxPos";

// Only these flags mean something to SetWindowPlacement for a window of our own thread.
constexpr UINT kAppliedFlags = WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED;

enum class StoredState { Unknown, Normal, Maximized, Minimized };

std::optional<int> ReadNumber(HKEY key, const std::wstring& name) {
    const std::optional<std::wstring> text = ReadRegistryText(key, name);
    return text ? ParseDecimal(*text) : std::nullopt;
}

std::optional<FourInts> ReadFourInts(HKEY key, const std::wstring& name) {
    const std::optional<std::wstring> text = ReadRegistryText(key, name);
    return text ? ParseFourInts(*text) : std::nullopt;
}

// The value stored for this screen size wins; the plain one stands in when it is missing
// or damaged.
std::optional<FourInts> ReadPositions(HKEY key, const std::wstring& name, const ScreenFacts& screen) {
    if (auto sized = ReadFourInts(key, name + ScreenSizeSuffix(screen.width, screen.height))) return sized;
    return ReadFourInts(key, name);
}

void WriteNumber(HKEY key, const std::wstring& name, int value) { WriteRegistryText(key, name, FormatDecimal(value)); }

void WritePositions(HKEY key, const std::wstring& name, const FourInts& values, const ScreenFacts& screen) {
    // The plain name holds the last save from any screen size, the suffixed one only saves at its
    // own size: saving at 1024 by 768 rewrites NormPos and NormPos(1024x768) but leaves
    // NormPos(1920x1080) alone.
    const std::wstring text = FormatFourInts(values);
    WriteRegistryText(key, name, text);
    WriteRegistryText(key, name + ScreenSizeSuffix(screen.width, screen.height), text);
}

StoredState ReadState(HKEY key) {
    const std::optional<int> showCmd = ReadNumber(key, kShowCmd);
    // Unknown means missing or unparsable, and lets ShowCommandFor fall back on the current
    // command. Any number not listed below, SW_HIDE included, counts as Normal.
    if (!showCmd) return StoredState::Unknown;
    switch (*showCmd) {
    case SW_SHOWMAXIMIZED:
        return StoredState::Maximized;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        return StoredState::Minimized;
    default:
        return StoredState::Normal;
    }
}

// A window that is not visible yet (the store reads while the window is being shown) is
// left hidden in the normal state; whoever shows it finishes the job.
UINT ShowCommandFor(StoredState state, HWND window, UINT current) {
    const bool visible = ::IsWindowVisible(window) != FALSE;
    switch (state) {
    case StoredState::Maximized:
        return SW_SHOWMAXIMIZED;
    case StoredState::Minimized:
        return SW_SHOWNORMAL;
    case StoredState::Normal:
        return visible ? SW_SHOWNORMAL : SW_HIDE;
    case StoredState::Unknown:
        break;
    }
    return visible ? current : SW_HIDE;
}

// The order is left, top, right, bottom: 192,105,735,660 passes (735 > 192, 660 > 105), while
// 0,0,0,0 and inverted rectangles fail.
bool IsProperRect(const FourInts& r) { return r[2] > r[0] && r[3] > r[1]; }

}  // namespace

ScreenFacts CurrentScreen() { return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

void WritePlacement(HKEY key, HWND window, const ScreenFacts& screen) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(window, &placement)) return;
    const RECT& normal = placement.rcNormalPosition;
    WriteNumber(key, kFlags, static_cast<int>(placement.flags));
    WriteNumber(key, kShowCmd, static_cast<int>(placement.showCmd));
    WriteNumber(key, kPixelsPerInch, static_cast<int>(WindowDpi(window)));
    WritePositions(key, kNormPos, {normal.left, normal.top, normal.right, normal.bottom}, screen);
    WritePositions(key, kMinMaxPos,
                   {placement.ptMinPosition.x, placement.ptMinPosition.y, placement.ptMaxPosition.x,
                    placement.ptMaxPosition.y},
                   screen);
}

// SetWindowPlacement keeps a window within reach: a normal rectangle from a screen that is
// gone is moved onto a monitor by the system. A window moved so onto a monitor of another
// DPI takes the size the system suggests for that DPI (WM_DPICHANGED) instead of the one
// asked for; placed once more, now at that monitor's DPI, it takes the stored one.
void ApplyStoredPlacement(HKEY key, HWND window, const ScreenFacts& screen) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(window, &placement)) return;

    const std::optional<int> flags = ReadNumber(key, kFlags);
    placement.flags = flags ? static_cast<UINT>(*flags) & kAppliedFlags : 0;

    if (const auto minMax = ReadPositions(key, kMinMaxPos, screen)) {
        placement.ptMinPosition = {(*minMax)[0], (*minMax)[1]};
        placement.ptMaxPosition = {(*minMax)[2], (*minMax)[3]};
    }

    const std::optional<int> storedPpi = ReadNumber(key, kPixelsPerInch);
    if (storedPpi) {
        const auto normal = ReadPositions(key, kNormPos, screen);
        const RECT stored = normal ? RECT{(*normal)[0], (*normal)[1], (*normal)[2], (*normal)[3]} : RECT{};
        if (normal && IsProperRect(*normal) && *storedPpi == static_cast<int>(DpiAt(stored)))
            placement.rcNormalPosition = stored;
    }

    const StoredState state = ReadState(key);
    placement.showCmd = ShowCommandFor(state, window, placement.showCmd);
    const UINT dpiBefore = WindowDpi(window);
    ::SetWindowPlacement(window, &placement);
    if (WindowDpi(window) != dpiBefore) ::SetWindowPlacement(window, &placement);
    if (state == StoredState::Minimized) ::ShowWindow(window, SW_MINIMIZE);
}

}  // namespace tolvane
