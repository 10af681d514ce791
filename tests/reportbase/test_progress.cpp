// The progress indicators behind GetIProgressEx and the cancel request.
#include <gtest/gtest.h>

#include "outside/formlibs/uComFormLibs.h"

namespace hub {
namespace {

TEST(Progress, FactoryChoosesTheIndicatorAndCancelStopsChecks) {
    TProgressFactory previous = SetProgressFactory(
        [](const std::string&, int position, int maximum, int) { return std::make_shared<TSilentProgress>(position, maximum); });
    auto progress = GetIProgressEx("Loading", 0, 3, 5);
    ASSERT_NE(dynamic_cast<TSilentProgress*>(progress.get()), nullptr);
    progress->Step("one");
    progress->Step("two");
    EXPECT_EQ(progress->Position(), 2);
    progress->Step("counting", 10);
    EXPECT_EQ(progress->Position(), 0);
    EXPECT_EQ(progress->Maximum(), 10);
    EXPECT_TRUE(progress->Check("item"));
    RequestProgressCancel();
    EXPECT_FALSE(progress->Check("item"));
    ClearProgressCancel();
    EXPECT_TRUE(progress->Check("item"));
    SetProgressFactory(previous);
}

TEST(Progress, TerminalBarIsQuietWithoutATerminal) {
    // Under the test runner standard error is a pipe or a file: nothing may be drawn there.
    testing::internal::CaptureStderr();
    {
        TTerminalProgress bar("Loading", 0, 2);
        bar.Step("a");
        bar.Step("b", 5);
        EXPECT_TRUE(bar.Check("c"));
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.empty());
}

} // namespace
} // namespace hub
