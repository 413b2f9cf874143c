/*
 * Runs the application loop without a real window and checks how idle calls, queued SDL events and
 * closing take turns. The fixture turns headless mode on before each test and afterwards removes
 * the event hook and the close handler, since those outlive the test while their lambdas refer to
 * its locals. A test installs its callbacks, posts events and enters RunAppLoop, or RunAppStep for
 * a single pass. The callbacks record what happened, and the record is compared with the expected
 * order.
 */
#include "platform/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "support/headless.h"

namespace {

class AppLoop : public ::testing::Test {
protected:
    HeadlessPlatform headless;
    void SetUp() override { plat::UseHeadlessApp(true); }
    void TearDown() override
    {
        plat::SetEventHook(nullptr);
        plat::SetCloseHandler(nullptr);
    }
    static SDL_Event Key(SDL_Keycode key)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        return e;
    }
};

TEST_F(AppLoop, IdleRunsWithRisingCountUntilItReturnsFalse)
{
    std::vector<long> counts;
    const int code = plat::RunAppLoop([&](long n) {
        counts.push_back(n);
        return n < 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(counts, (std::vector<long>{0, 1, 2, 3}));
}

TEST_F(AppLoop, EventsGoToTheHookAndRestartTheIdleCount)
{
    std::vector<std::string> trace;
    plat::SetEventHook([&](const SDL_Event& e) {
        trace.push_back("key " + std::to_string(e.key.keysym.sym));
    });
    plat::RunAppLoop([&](long n) {
        trace.push_back("idle " + std::to_string(n));
        // The size is 2 just after "idle 1" is recorded, so the key is posted from inside an idle
        // call. It is delivered before the next one, and the count starts again at 0. The second
        // "idle 1" makes the size 5, so no further key follows.
        if (trace.size() == 2)
            plat::PostAppEvent(Key(SDLK_a));
        return n < 2;
    });
    EXPECT_EQ(trace, (std::vector<std::string>{"idle 0", "idle 1", "key 97", "idle 0", "idle 1", "idle 2"}));
}

// An uncovered or resized window is repainted at once, also while the loop
// waits and nothing new is drawn; other window events repaint nothing.
TEST_F(AppLoop, ExposedOrResizedWindowIsRepainted)
{
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Headless;
    auto display = plat::Display::Create(options);
    ASSERT_TRUE(display);
    const struct {
        Uint8 event;
        int repaints;
    } cases[] = {
        {SDL_WINDOWEVENT_EXPOSED, 1}, {SDL_WINDOWEVENT_RESIZED, 1}, {SDL_WINDOWEVENT_SIZE_CHANGED, 1},
        {SDL_WINDOWEVENT_MOVED, 0},   {SDL_WINDOWEVENT_ENTER, 0},
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.event;
        // The present count adds up over the cases, so only the difference belongs to this event.
        const int before = display->PresentCount();
        plat::PostAppEvent(e);
        plat::RunAppStep([](long) { return false; });   // idle: nothing drawn
        EXPECT_EQ(display->PresentCount() - before, c.repaints) << int(c.event);
    }
}

TEST_F(AppLoop, CloseRequestGoesThroughTheCloseHandler)
{
    int closes = 0;
    plat::SetCloseHandler([&] {
        ++closes;
        plat::PostQuit(3);
    });
    long idles = 0;
    const int code = plat::RunAppLoop([&](long) {
        if (++idles == 5)
            plat::RequestClose();   // the caller goes on; the loop closes next
        return true;
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(idles, 5);

    // A window-close event without a handler ends the loop at once.
    plat::SetCloseHandler(nullptr);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    plat::PostAppEvent(quit);
    idles = 0;
    // The queued event is handled before the first idle call, which leaves idles at 0. The bound
    // of 100 ends the loop even if the event is ignored.
    EXPECT_EQ(plat::RunAppLoop([&](long) { return ++idles < 100; }), 0);
    EXPECT_EQ(idles, 0);
}

}  // namespace
