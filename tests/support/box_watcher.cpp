#include "tests/support/box_watcher.h"

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "common/handles.h"
#include "common/utf8.h"

namespace tolvane::testing {
namespace {

constexpr DWORD kLookEveryMs = 100;
// A busy machine delivers a posted answer within a second or two; a box still up after
// this never takes it.
constexpr ULONGLONG kGiveUpMs = 10000;
// A process started by one started by one... started by this program; deeper than this
// is a loop of reused process ids.
constexpr int kMostGenerations = 16;

std::atomic<unsigned> rounds{0};

SRWLOCK expectedLock = SRWLOCK_INIT;
std::multiset<std::wstring> expectedCaptions;  // under expectedLock

bool IsExpected(const std::wstring& caption) {
    ::AcquireSRWLockShared(&expectedLock);
    const bool expected = expectedCaptions.count(caption) != 0;
    ::ReleaseSRWLockShared(&expectedLock);
    return expected;
}

// The text the window keeps, read without sending it a message: the thread that owns the
// box may be busy, or hung, and the watcher must not wait for it.
std::wstring StoredText(HWND window) {
    wchar_t text[4096];
    const int length = ::InternalGetWindowText(window, text, static_cast<int>(std::size(text)));
    return std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0);
}

bool HasClass(HWND window, const wchar_t* name) {
    wchar_t className[64] = L"";
    ::GetClassNameW(window, className, static_cast<int>(std::size(className)));
    return _wcsicmp(className, name) == 0;
}

// What the watcher takes from a box: its words and the button it answers with. Cancel
// (or No) is pressed where there is one, as a person who did not expect the box would.
struct BoxParts {
    std::wstring text;
    HWND button = nullptr;
    int buttonId = 0;
    int buttonRank = 4;

    static int Rank(int id) {
        switch (id) {
        case IDCANCEL: return 0;
        case IDNO: return 1;
        case IDOK: return 2;
        default: return 3;
        }
    }

    static BOOL CALLBACK Collect(HWND child, LPARAM param) {
        auto& parts = *reinterpret_cast<BoxParts*>(param);
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        if (HasClass(child, L"Static")) {
            const LONG type = style & SS_TYPEMASK;
            const std::wstring text = StoredText(child);
            if (type != SS_ICON && type != SS_BITMAP && type != SS_ENHMETAFILE && !text.empty())
                parts.text += (parts.text.empty() ? L"" : L"\n") + text;
        } else if (HasClass(child, L"Button")) {
            const LONG type = style & BS_TYPEMASK;
            const int id = ::GetDlgCtrlID(child);
            if ((type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && Rank(id) < parts.buttonRank) {
                parts.button = child;
                parts.buttonId = id;
                parts.buttonRank = Rank(id);
            }
        }
        return TRUE;
    }
};

BoxParts ReadBox(HWND box) {
    BoxParts parts;
    ::EnumChildWindows(box, BoxParts::Collect, reinterpret_cast<LPARAM>(&parts));
    return parts;
}

// Posted, never sent: the watcher does not wait for the box's thread. A message box and a
// dialog both end on the command of one of their buttons.
void Answer(HWND box, const BoxParts& parts) {
    if (parts.button)
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(parts.buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(parts.button));
    else
        ::PostMessageW(box, WM_CLOSE, 0, 0);
}

// Whether the process is this program or one it started, directly or through others.
bool OfThisProgram(DWORD processId) {
    const DWORD self = ::GetCurrentProcessId();
    if (processId == self) return true;
    const FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    std::map<DWORD, DWORD> parents;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        parents[entry.th32ProcessID] = entry.th32ParentProcessID;
    for (int generation = 0; generation < kMostGenerations; ++generation) {
        const auto parent = parents.find(processId);
        if (parent == parents.end()) return false;
        processId = parent->second;
        if (processId == self) return true;
    }
    return false;
}

// Written at once and straight to the handle: the program may end right after.
void SayOnStandardError(const std::string& line) {
    std::fflush(stdout);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// A box that takes no answer leaves its program waiting for ever; it is ended instead.
void EndProgramOf(HWND box, DWORD processId) {
    SayOnStandardError("The box \"" + Utf8(StoredText(box)) + "\" is still up " + std::to_string(kGiveUpMs / 1000) +
                       " s after it was answered; its program (process " + std::to_string(processId) +
                       ") is ended.\n");
    if (processId == ::GetCurrentProcessId()) ::TerminateProcess(::GetCurrentProcess(), 3);
    const KernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    if (process) ::TerminateProcess(process.get(), 3);
}

}  // namespace

struct BoxWatcher::State {
    explicit State(BoxReport report) : report(std::move(report)) {}

    BoxReport report;
    KernelHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    KernelHandle thread;
    std::map<HWND, ULONGLONG> answered;  // boxes still up, with when they were first answered

    // Looks at every top-level dialog once.
    void Look() {
        std::map<HWND, ULONGLONG> stillUp;
        HWND box = nullptr;
        while ((box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
            // A box is shown once its texts are set; before that there is nothing to read.
            if (!::IsWindowVisible(box)) continue;
            DWORD processId = 0;
            ::GetWindowThreadProcessId(box, &processId);
            if (IsExpected(StoredText(box)) || !OfThisProgram(processId)) continue;
            const ULONGLONG now = ::GetTickCount64();
            const auto earlier = answered.find(box);
            const BoxParts parts = ReadBox(box);
            if (earlier == answered.end())
                report({StoredText(box), parts.text});
            else if (now - earlier->second > kGiveUpMs)
                EndProgramOf(box, processId);
            // Again each round while it is up: an answer is harmless to a box already ending.
            Answer(box, parts);
            stillUp[box] = earlier == answered.end() ? now : earlier->second;
        }
        answered = std::move(stillUp);
    }

    static DWORD WINAPI Run(void* parameter) {
        auto& state = *static_cast<State*>(parameter);
        while (::WaitForSingleObject(state.stop.get(), kLookEveryMs) == WAIT_TIMEOUT) {
            state.Look();
            ++rounds;
        }
        return 0;
    }
};

BoxWatcher::BoxWatcher(BoxReport report) : state_(std::make_unique<State>(std::move(report))) {
    state_->thread.reset(::CreateThread(nullptr, 0, State::Run, state_.get(), 0, nullptr));
    if (!state_->stop || !state_->thread) {
        SayOnStandardError("The box watcher could not be started.\n");
        ::ExitProcess(4);
    }
}

BoxWatcher::~BoxWatcher() {
    ::SetEvent(state_->stop.get());
    ::WaitForSingleObject(state_->thread.get(), INFINITE);
}

ExpectedDialog::ExpectedDialog(std::wstring caption) : caption_(std::move(caption)) {
    ::AcquireSRWLockExclusive(&expectedLock);
    expectedCaptions.insert(caption_);
    ::ReleaseSRWLockExclusive(&expectedLock);
}

ExpectedDialog::~ExpectedDialog() {
    ::AcquireSRWLockExclusive(&expectedLock);
    expectedCaptions.erase(expectedCaptions.find(caption_));
    ::ReleaseSRWLockExclusive(&expectedLock);
}

unsigned BoxWatcherRounds() { return rounds; }

}  // namespace tolvane::testing
