#include "shellview/busy_scope.h"

#include <gtest/gtest.h>

namespace tolvane::shellview {
namespace {

TEST(WaitCursor, ShowsWhileTheOutermostGuardLastsThenRestores) {
    const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
    ::SetCursor(arrow);
    {
        const WaitCursor outer;
        EXPECT_EQ(::GetCursor(), wait);
        {
            const WaitCursor inner;
            EXPECT_EQ(::GetCursor(), wait);
        }
        EXPECT_EQ(::GetCursor(), wait);  // the inner guard's end leaves the outer's cursor
    }
    EXPECT_EQ(::GetCursor(), arrow);
    {
        const WaitCursor again;  // a later guard works as the first did
        EXPECT_EQ(::GetCursor(), wait);
    }
    EXPECT_EQ(::GetCursor(), arrow);
}

}  // namespace
}  // namespace tolvane::shellview
