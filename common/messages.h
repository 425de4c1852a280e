#pragma once
// Every message box of the program goes through here, so tests can take them over and
// nothing ever waits for a person.

#include <functional>
#include <stdexcept>
#include <string>

namespace tolvane {

enum class MessageKind {
    Plain,        // one OK button, no symbol, the application's title as caption
    Error,        // the error symbol, caption "Error"
    ErrorReport,  // the default report of a raised error: error symbol, application's title
};

struct Message {
    MessageKind kind;
    std::wstring caption;
    std::wstring text;
};

// The program file's name without its extension ("Tolvane" for Tolvane.exe).
std::wstring ApplicationTitle();

void ShowPlainMessage(const std::wstring& text);
void ShowErrorMessage(const std::wstring& text);

// An error the program raises when going on would be pointless. Event handlers let it
// escape; the dispatcher catches it and calls ReportRaisedError.
class AppError : public std::runtime_error {
public:
    explicit AppError(std::wstring message) : std::runtime_error("tolvane error"), message_(std::move(message)) {}
    const std::wstring& message() const { return message_; }

private:
    std::wstring message_;
};

// The application's default error report: the message, with a full stop added when its
// last character sorts after ".", in a box with the error symbol and the title as caption.
void ReportRaisedError(const std::wstring& message);
std::wstring WithReportFullStop(const std::wstring& message);

// Runs handler, reporting an AppError that escapes it. The program goes on.
void RunReportingErrors(const std::function<void()>& handler);

// Test seam: while set, messages go to the sink instead of the screen. Gives back the
// sink set before, for the caller to put back.
using MessageSink = std::function<void(const Message&)>;
MessageSink SetMessageSink(MessageSink sink);

}  // namespace tolvane
