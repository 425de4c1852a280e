#pragma once
// The report window: one row per input that had problems, added as archivers hand their
// reports over (WM_COPYDATA, see archiver/report_window/handover.h), with the full text of the selected rows
// below the list. It never takes the focus from the window the user works in; it flashes
// its taskbar button when rows arrive.

#include <windows.h>

#include <string>
#include <vector>

#include "archiver/report_window/input_report.h"
#include "archiver/report_window/report_parts.h"
#include "common/dpi.h"

namespace tolvane::archiver::report_window {

class ReportWindow {
public:
    // Registers the class of this user's channel and creates the window, shown without
    // activating it. hwnd() is null when that failed. endLoopOnClose: closing the window
    // ends the thread's message loop (the window's own process).
    explicit ReportWindow(bool endLoopOnClose = false);
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;
    ~ReportWindow();

    HWND hwnd() const { return window_; }
    const std::vector<InputReport>& rows() const { return rows_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    void OnCreate();
    void OnSize(int width, int height);
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    void SetFontForDpi();
    void SetIconsForDpi();
    LRESULT OnCopyData(const COPYDATASTRUCT& data);
    void OnCommand(int id);
    LRESULT OnNotify(const NMHDR& header);
    void OnDestroy();

    void AddRow(InputReport report);
    void Announce();
    void ShowDetails();
    std::vector<size_t> Selected() const;
    void CopyRows(const std::vector<size_t>& rows);
    void ClearRows();
    void OpenTargetFolder();
    void OpenLog();
    void UpdateTitle();

    std::wstring className_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HWND details_ = nullptr;
    std::vector<HWND> buttons_;
    HFONT font_ = nullptr;
    HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
    UINT dpi_ = kDesignDpi;  // that of the window's monitor, as the system last told it
    bool endLoopOnClose_ = false;
    PartCollector collector_;
    std::vector<InputReport> rows_;
};

// The report window's own mode of the archiver: the window and its message loop, until
// it is closed. The exit code.
int RunReportWindow();

}  // namespace tolvane::archiver::report_window
