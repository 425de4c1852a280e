#pragma once
// The program's one window: a source and a target folder tree, each above a list of the
// chosen folder's files, the unique-subfolder check box and the Go button.

#include <windows.h>

#include <memory>
#include <string>

#include "caption/gradient_caption.h"
#include "common/dpi.h"
#include "common/handles.h"
#include "extraction/extraction_run.h"
#include "settings/form_storage.h"
#include "shellview/file_list.h"
#include "shellview/folder_tree.h"
#include "taskbar/taskbar_progress.h"

namespace tolvane {

class TForm1 final : public RunHost {
public:
    TForm1();
    // With the taskbar list given by taskbarList instead of the system's.
    explicit TForm1(TaskbarProgress::ListFactory taskbarList);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1() override;

    // Creates the window, hidden; the caller shows it. The object must outlive the window.
    HWND Create(HINSTANCE instance);
    HWND hwnd() const { return hwnd_; }

    // RunHost: what the extraction run reads and sets.
    FolderSelection SourceSelection() override;
    FolderSelection TargetSelection() override;
    bool TargetsUnique() override;
    void SetCaption(const std::wstring& text) override;
    void ProcessPendingMessages() override;
    RunProgress& Progress() override;

    shellview::FolderTree SystemTreeView1, SystemTreeView2;
    shellview::FileList SystemListView1, SystemListView2;
    HWND Label1 = nullptr, Label2 = nullptr, cbTargetsUnique = nullptr, BitBtn1 = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void FormCreate();
    void FormDestroy();
    void FormResize();
    void FormDpiChanged(UINT dpi, const RECT& suggested);
    void FormShow();
    void FormClose();
    void BitBtn1Click();
    void SystemTreeView1KeyDown(WORD key);
    void SystemTreeView2KeyDown(WORD key);
    void SystemListView1KeyDown(WORD key);
    void SystemListView2KeyDown(WORD key);
    LRESULT ForwardNotify(const NMHDR& header);
    void TaskbarButtonCreated();
    void CreateControls();
    void LoadPicturesForDpi();
    void SetFontsForDpi();

    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
    // The DPI the window is laid out at: its monitor's, as the system last told it.
    UINT dpi_ = kDesignDpi;
    GdiObject formFont_, labelFont_;
    GdiObject goGlyphs_;
    IconHandle bigIcon_, smallIcon_;
    FormStorage FormStorage1;
    GradientCaption RxGradientCaption1;
    std::unique_ptr<TempCopies> tempCopies_;
    TaskbarProgress taskbarProgress_;
};

}  // namespace tolvane
