#pragma once
// Shared pieces of the test programs: a fresh temporary folder per test, file helpers,
// the message-box recorder and the location of the test's sibling programs.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "common/utf8.h"

namespace tolvane::testing {

// A fresh, empty folder under the system's temporary folder, removed with everything in
// it when the object goes.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::wstring& path() const { return path_; }
    std::wstring operator/(std::wstring_view name) const;

private:
    std::wstring path_;
};

void RemoveTree(const std::wstring& path);
void WriteBytes(const std::wstring& path, std::string_view bytes);
std::string ReadBytes(const std::wstring& path);
void MakeDir(const std::wstring& path);
// Names of the entries directly inside folder ("." and ".." left out), sorted.
std::vector<std::wstring> ListDir(const std::wstring& folder);

// Folder of the running test program; the build puts every program in one folder.
std::wstring ProgramDir();
std::wstring SiblingProgram(std::wstring_view fileName);

// Takes over the message boxes while it lives and keeps what would have been shown; puts
// back what had them before (in a test program, a sink that fails the running test).
class MessageRecorder {
public:
    MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    ~MessageRecorder();

    const std::vector<Message>& messages() const { return messages_; }
    std::vector<std::wstring> texts() const;

private:
    std::vector<Message> messages_;
    MessageSink earlier_;
};

using tolvane::Utf8;
using tolvane::Wide;

}  // namespace tolvane::testing
