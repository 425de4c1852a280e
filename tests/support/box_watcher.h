#pragma once
// Nothing in a test program waits for a person. A thread of every test program looks for
// the visible dialog boxes (class "#32770": message boxes and dialogs alike) of the program
// and of the programs it started. One that no test said it expects is read, reported with
// its caption and text, and answered by one of its buttons, so the code that showed it
// goes on at once. A box that stays up all the same ends its program: a failure in
// seconds, never a wait for ctest's limit.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace tolvane::testing {

struct SeenBox {
    std::wstring caption;
    std::wstring text;  // the texts of its static controls, one line each
};

// Called on the watcher's thread, before the box is answered: the code that opened the box
// is still waiting in it, so the test that opened it is the running test.
using BoxReport = std::function<void(const SeenBox&)>;

// Watches from its construction to its end; one per program (the test main's).
class BoxWatcher {
public:
    explicit BoxWatcher(BoxReport report);
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    ~BoxWatcher();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// While it lives, dialogs with this caption belong to the test, which answers them itself.
class ExpectedDialog {
public:
    explicit ExpectedDialog(std::wstring caption);
    ExpectedDialog(const ExpectedDialog&) = delete;
    ExpectedDialog& operator=(const ExpectedDialog&) = delete;
    ~ExpectedDialog();

private:
    std::wstring caption_;
};

// How many times the watcher has looked at every window; a test waits for two more to know
// that the watcher has seen what it shows.
unsigned BoxWatcherRounds();

}  // namespace tolvane::testing
