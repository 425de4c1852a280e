#include <gtest/gtest.h>

#include <stdexcept>

#include "app/archiver_path.h"
#include "app/error_mode.h"
#include "app/startup.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

TEST(StartUp, TheSearchRunsWithExactlyTheNoCriticalErrorsFlagAndThenPutsTheModeBack) {
    const UINT before = SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
    ::SetErrorMode(before);
    {
        ErrorModeScope scope(SEM_FAILCRITICALERRORS);
        EXPECT_EQ(::GetErrorMode(), static_cast<UINT>(SEM_FAILCRITICALERRORS));
    }
    EXPECT_EQ(::GetErrorMode(), before);
    try {
        ErrorModeScope scope(SEM_FAILCRITICALERRORS);
        throw std::runtime_error("escapes");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(::GetErrorMode(), before);
}

TEST(StartUp, FindsTheArchiverByItsNameAlongTheSearchPath) {
    // The search path starts with the program's own folder; a copy there named as the
    // third candidate is found with its full path.
    const std::wstring copy = testing::ProgramDir() + L"\\Winzip32.exe";
    ASSERT_TRUE(::CopyFileW(testing::SiblingProgram(L"fake_archiver.exe").c_str(), copy.c_str(), FALSE));
    ArchiverPath.clear();
    const bool found = FindArchiver();
    ::DeleteFileW(copy.c_str());
    ASSERT_TRUE(found);
    EXPECT_EQ(_wcsicmp(ArchiverPath.c_str(), copy.c_str()), 0) << testing::Utf8(ArchiverPath);
}

}  // namespace
}  // namespace tolvane
