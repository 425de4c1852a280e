// The main of every test program: GoogleTest, with nothing left to wait for a person. A
// message the program would show while no test records messages fails the running test
// with its words; so does any box that reaches the screen all the same (the watcher's).
#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/utf8.h"
#include "tests/support/box_watcher.h"

namespace {

void FailOnMessage(const tolvane::Message& message) {
    ADD_FAILURE() << "A message box was to be shown, and no test expected it: \"" << tolvane::Utf8(message.caption)
                  << "\": " << tolvane::Utf8(message.text);
}

void FailOnBox(const tolvane::testing::SeenBox& box) {
    ADD_FAILURE() << "A box was shown, and no test expected it; it was answered: \"" << tolvane::Utf8(box.caption)
                  << "\": " << tolvane::Utf8(box.text);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tolvane::SetMessageSink(FailOnMessage);
    const tolvane::testing::BoxWatcher watcher(FailOnBox);
    return RUN_ALL_TESTS();
}
