/*
 * Checks the tick clock in real and manual mode, and message boxes that log their text and answer
 * from a queue. A local HeadlessPlatform prepares the global state, and a number given to it
 * becomes the manual clock's starting tick. Manual time moves through AdvanceManualClock and
 * SleepMs, so the 32-bit wrap is reached in two steps.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/msgbox.h"
#include "support/headless.h"

namespace {

TEST(Clock, RealClockStartsAwayFromZeroAndAdvances)
{
    plat::UseRealClock();
    const uint32_t a = plat::GetTickCount();
    EXPECT_GE(a, 0x10000u);   // 0 means "unset" to the game
    plat::SleepMs(20);
    const uint32_t b = plat::GetTickCount();
    // The bound is below the 20 ms slept to allow for coarse ticks.
    EXPECT_GE(b - a, 15u);
    EXPECT_FALSE(plat::IsManualClock());
}

TEST(Clock, ManualClockWrapsLikeTheSystemTickCount)
{
    HeadlessPlatform headless(0xFFFFFF00u);
    EXPECT_TRUE(plat::IsManualClock());
    const uint32_t last = plat::GetTickCount();
    EXPECT_EQ(last, 0xFFFFFF00u);
    plat::AdvanceManualClock(0x80);
    EXPECT_EQ(plat::GetTickCount(), 0xFFFFFF80u);
    plat::SleepMs(0x100);   // advances instead of sleeping
    const uint32_t now = plat::GetTickCount();
    // 0xFFFFFF80 + 0x100 passes 2^32 and leaves 0x80.
    EXPECT_EQ(now, 0x80u);
    // Intervals measured across the wrap stay right in unsigned arithmetic.
    EXPECT_EQ(now - last, 0x180u);
}

TEST(MessageBoxes, HeadlessLogsAndAnswersFromTheScript)
{
    HeadlessPlatform headless;
    struct Case { unsigned type; int expected; };
    const Case defaults[] = {
        {plat::MB_OK, plat::IDOK},          {plat::MB_OKCANCEL, plat::IDOK},
        {plat::MB_YESNO, plat::IDYES},      {plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION, plat::IDYES},
        {plat::MB_RETRYCANCEL, plat::IDRETRY}, {plat::MB_ABORTRETRYIGNORE, plat::IDABORT},
    };
    for (const Case& c : defaults)
        EXPECT_EQ(plat::MessageBox("default", "Grimvast", c.type), c.expected) << c.type;
    // Answers are used up in the order pushed. The third box finds none left and falls back to the
    // default for its type.
    plat::PushMessageBoxAnswer(plat::IDCANCEL);
    plat::PushMessageBoxAnswer(plat::IDNO);
    EXPECT_EQ(plat::MessageBox("first", "Grimvast", plat::MB_YESNOCANCEL), plat::IDCANCEL);
    EXPECT_EQ(plat::MessageBox("second", "Grimvast", plat::MB_YESNO), plat::IDNO);
    EXPECT_EQ(plat::MessageBox("third", "Grimvast", plat::MB_RETRYCANCEL), plat::IDRETRY);
    const auto& log = plat::MessageBoxLog();
    // Six default boxes come before the three named ones, so "first" is entry 6.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[6], "first");
    EXPECT_EQ(log[8], "third");
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    plat::MessageBeep(0);
    EXPECT_EQ(plat::BeepCount(), 2);
    plat::ClearMessageBoxLog();
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    EXPECT_EQ(plat::BeepCount(), 0);
}

}  // namespace
