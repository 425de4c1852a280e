/*
 * Gives tests throwaway folders, small file helpers and a record of messages. The helpers that
 * write, read or create throw std::runtime_error when they cannot open or create their target, so
 * a broken setup stops the test at once. RemoveTree reports no failure, and the TempDir destructor
 * relies on it for cleaning up.
 */
#include "tests/support/test_support.h"

#include <algorithm>
#include <stdexcept>

#include "common/handles.h"
#include "common/paths.h"

namespace tolvane::testing {

TempDir::TempDir() {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(static_cast<DWORD>(std::size(temp)), temp);
    static unsigned counter = 0;
    for (;;) {
        // Process id and counter keep concurrent programs and successive folders apart. In process
        // 412 the first try ends in 412-1; if that name is taken, the next ends in 412-2. Errors
        // other than a taken name would only repeat, so they throw.
        std::wstring candidate = std::wstring(temp) + L"tolvane-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(++counter);
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create a temporary folder");
    }
}

TempDir::~TempDir() { RemoveTree(path_); }

std::wstring TempDir::operator/(std::wstring_view name) const { return JoinPath(path_, name); }

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    FindHandle find(::FindFirstFileW(JoinPath(path, L"*").c_str(), &entry));
    if (find) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            // Attributes are cleared before deleting because DeleteFileW refuses read-only files;
            // entry still holds the ones read earlier, so the folder test is unaffected.
            const std::wstring child = JoinPath(path, name);
            ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                ::DeleteFileW(child.c_str());
        } while (::FindNextFileW(find.get(), &entry));
    }
    // The search handle must be closed first, as an open one keeps the folder from being removed.
    find.reset();
    ::RemoveDirectoryW(path.c_str());
}

void WriteBytes(const std::wstring& path, std::string_view bytes) {
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot create " + Utf8(path));
    DWORD written = 0;
    if (!bytes.empty() && !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        throw std::runtime_error("cannot write " + Utf8(path));
}

std::string ReadBytes(const std::wstring& path) {
    // Sharing write access lets a file be read while another process still has it open for
    // writing, such as a log in progress.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot open " + Utf8(path));
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

void MakeDir(const std::wstring& path) {
    if (!::CreateDirectoryW(path.c_str(), nullptr)) throw std::runtime_error("cannot create folder " + Utf8(path));
}

std::vector<std::wstring> ListDir(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    FindHandle find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &entry));
    if (!find) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find.get(), &entry));
    // The search order depends on the file system. This one goes by character code, so B comes
    // before a.
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring ProgramDir() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring full(path, length);
    // Drops the last backslash too: C:\out\t.exe gives C:\out.
    return full.substr(0, full.find_last_of(L'\\'));
}

std::wstring SiblingProgram(std::wstring_view fileName) { return JoinPath(ProgramDir(), fileName); }

// The sink captures this, so recorders must end in the reverse order of their start; otherwise one
// would put back a sink whose recorder is gone.
MessageRecorder::MessageRecorder()
    : earlier_(SetMessageSink([this](const Message& message) { messages_.push_back(message); })) {}

MessageRecorder::~MessageRecorder() { SetMessageSink(std::move(earlier_)); }

std::vector<std::wstring> MessageRecorder::texts() const {
    std::vector<std::wstring> texts;
    for (const Message& message : messages_) texts.push_back(message.text);
    return texts;
}

}  // namespace tolvane::testing
