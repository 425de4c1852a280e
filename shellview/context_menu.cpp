/*
 * Shows the shell's context menu for one item and runs the command picked from it. Show fills a
 * popup from the item's IContextMenu and blocks in TrackPopupMenu. Meanwhile the owner's menu
 * messages must be passed to HandleMenuMessage, which forwards them through the interfaces Show
 * holds open for that time.
 */
#include "shellview/context_menu.h"

#include "common/handles.h"

namespace tolvane::shellview {

namespace {

// Ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is chosen.
constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0x7FFF;

ComPtr<IContextMenu> MenuOf(HWND owner, LPCITEMIDLIST item) {
    ComPtr<IContextMenu> menu;
    ComPtr<IShellFolder> parent;
    LPCITEMIDLIST last = nullptr;
    // last points into item and is not freed separately, so item must stay alive during the call
    // below.
    if (FAILED(::SHBindToParent(item, IID_IShellFolder, reinterpret_cast<void**>(parent.put()), &last))) return menu;
    if (FAILED(parent->GetUIObjectOf(owner, 1, &last, IID_IContextMenu, nullptr, reinterpret_cast<void**>(menu.put()))))
        menu.reset();
    return menu;
}

void Invoke(IContextMenu* menu, HWND owner, UINT command, POINT at) {
    CMINVOKECOMMANDINFOEX info{};
    info.cbSize = sizeof info;
    info.fMask = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE;
    info.hwnd = owner;
    // The handler expects an offset from the first id, not the id itself: command 5 is passed as
    // 4.
    info.lpVerb = MAKEINTRESOURCEA(command - kFirstCommand);
    info.lpVerbW = MAKEINTRESOURCEW(command - kFirstCommand);
    info.nShow = SW_SHOWNORMAL;
    info.ptInvoke = at;
    menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info));
}

}  // namespace

void ShellContextMenu::Show(HWND owner, LPCITEMIDLIST item, POINT at, UINT queryFlags) {
    ComPtr<IContextMenu> menu = MenuOf(owner, item);
    if (!menu) return;
    MenuHandle popup(::CreatePopupMenu());
    if (!popup) return;
    if (FAILED(menu->QueryContextMenu(popup.get(), 0, kFirstCommand, kLastCommand, CMF_NORMAL | queryFlags))) return;

    // These must be set before the menu opens, since its messages arrive during TrackPopupMenu. An
    // interface the menu lacks stays null, which HandleMenuMessage tests for.
    menu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(open3_.put()));
    menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(open2_.put()));
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenu(popup.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
    open3_.reset();
    open2_.reset();

    if (command >= kFirstCommand) Invoke(menu.get(), owner, command, at);
}

bool ShellContextMenu::HandleMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_MENUCHAR:
        break;
    default:
        return false;
    }
    result = 0;
    if (open3_) return SUCCEEDED(open3_->HandleMenuMsg2(message, wParam, lParam, &result));
    // WM_MENUCHAR needs a result value, which HandleMenuMsg cannot return, so only IContextMenu3
    // gets it.
    if (open2_ && message != WM_MENUCHAR) return SUCCEEDED(open2_->HandleMenuMsg(message, wParam, lParam));
    return false;
}

}  // namespace tolvane::shellview
