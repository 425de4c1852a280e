/*
 * Sends the program's messages through one function, Show, which hands them to the installed sink
 * or, when there is none, opens a message box. The public functions differ only in the kind,
 * caption and icon they pass, and in the full stop added to raised errors.
 */
#include "common/messages.h"

#include <windows.h>

#include <utility>

#include "common/paths.h"

namespace tolvane {
namespace {

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

void Show(MessageKind kind, const std::wstring& caption, const std::wstring& text, UINT icon) {
    // An empty std::function tests false, which is the state until SetMessageSink installs one.
    if (Sink()) {
        Sink()({kind, caption, text});
        return;
    }
    // Task-modal with no owner: the box blocks every window of this thread and, having
    // no parent, is centred on the screen.
    ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | icon);
}

}  // namespace

std::wstring ApplicationTitle() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    // A failed call gives length 0 and so an empty title.
    return RemoveExtension(FileNameOf(std::wstring(path, length)));
}

void ShowPlainMessage(const std::wstring& text) { Show(MessageKind::Plain, ApplicationTitle(), text, 0); }

void ShowErrorMessage(const std::wstring& text) { Show(MessageKind::Error, L"Error", text, MB_ICONERROR); }

std::wstring WithReportFullStop(const std::wstring& message) {
    // The empty test must come first, as back() on an empty string is undefined.
    if (!message.empty() && message.back() > L'.') return message + L'.';
    return message;
}

void ReportRaisedError(const std::wstring& message) {
    Show(MessageKind::ErrorReport, ApplicationTitle(), WithReportFullStop(message), MB_ICONERROR);
}

void RunReportingErrors(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const AppError& error) {
        // Only AppError is caught; other exceptions pass on to the caller.
        ReportRaisedError(error.message());
    }
}

MessageSink SetMessageSink(MessageSink sink) { return std::exchange(Sink(), std::move(sink)); }

}  // namespace tolvane
