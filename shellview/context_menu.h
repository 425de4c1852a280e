#pragma once
// The shell's own context menu of one item, shown at a point and run.

#include <windows.h>
#include <shlobj.h>

#include "common/com.h"

namespace tolvane::shellview {

class ShellContextMenu {
public:
    ShellContextMenu() = default;
    ShellContextMenu(const ShellContextMenu&) = delete;
    ShellContextMenu& operator=(const ShellContextMenu&) = delete;

    // Shows the menu of item (an absolute ID list) at the screen point, owned by owner,
    // and invokes the chosen command. Modal: returns when the menu has closed.
    // queryFlags are added to CMF_NORMAL (CMF_EXPLORE for a tree).
    void Show(HWND owner, LPCITEMIDLIST item, POINT at, UINT queryFlags);

    // While the menu is open, the owner hands it its menu messages: submenus such as
    // "Send To" are filled and drawn by the shell's handler. True when handled.
    bool HandleMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    ComPtr<IContextMenu2> open2_;
    ComPtr<IContextMenu3> open3_;
};

}  // namespace tolvane::shellview
