// The test mode's menu bar: its menus, choosing with the mouse and the keys,
// and drawing over the picture with the pulled-down menu's pixels put back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "platform/display.h"
#include "shell/game_app.h"
#include "support/headless.h"

namespace {

using plat::MenuBar;

enum { kFile = 0, kEdit, kHelp, kGame, kTest };

struct Point {
    int x, y;
};
Point Centre(const plat::Rect& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(TestMenuTest, MenusAndTheirCommands)
{
    const std::vector<plat::Menu> menus = CGameApp::TestMenus();
    ASSERT_EQ(menus.size(), 5u);
    const char* titles[] = {"File", "Edit", "Help", "Game", "Test"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(menus[size_t(i)].title, titles[i]);
    ASSERT_EQ(menus[kGame].items.size(), 2u);
    EXPECT_EQ(menus[kGame].items[0].text, "Game Start");
    EXPECT_EQ(menus[kGame].items[0].command, kCmdGameStart);
    EXPECT_EQ(menus[kGame].items[1].text, "Sign On Movie");
    EXPECT_EQ(menus[kGame].items[1].command, kCmdSignOnMovie);
    ASSERT_EQ(menus[kTest].items.size(), 1u);
    EXPECT_EQ(menus[kTest].items[0].text, "Play Sounds");
    EXPECT_EQ(menus[kTest].items[0].command, kCmdPlaySounds);

    // Titles sit side by side in the bar; drop-downs hang below their title.
    const MenuBar bar(menus);
    for (int i = 0; i < 5; ++i) {
        const plat::Rect t = bar.TitleRect(i);
        EXPECT_GT(t.Width(), 0);
        EXPECT_EQ(t.top, 0);
        EXPECT_LE(t.bottom, MenuBar::kBarHeight);
        if (i > 0) {
            EXPECT_GE(t.left, bar.TitleRect(i - 1).right);
        }
        EXPECT_EQ(bar.DropdownRect(i).top, MenuBar::kBarHeight);
        EXPECT_EQ(bar.DropdownRect(i).left, t.left);
    }
    EXPECT_LE(bar.TitleRect(kTest).right, 640);
}

TEST(TestMenuTest, MouseOpensAndChooses)
{
    MenuBar bar(CGameApp::TestMenus());
    int command = -1;

    // Outside the bar nothing is taken while the menus are closed.
    EXPECT_FALSE(bar.MouseDown(320, 200, &command));
    // On the bar beyond the titles the press is taken but does nothing.
    EXPECT_TRUE(bar.MouseDown(630, 5, &command));
    EXPECT_FALSE(bar.IsOpen());

    // Click a title, then click an item.
    Point p = Centre(bar.TitleRect(kGame));
    EXPECT_TRUE(bar.MouseDown(p.x, p.y, &command));
    EXPECT_TRUE(bar.MouseUp(p.x, p.y, &command));
    EXPECT_EQ(command, 0);
    EXPECT_EQ(bar.OpenMenu(), kGame);
    p = Centre(bar.ItemRect(kGame, 0));
    EXPECT_TRUE(bar.MouseDown(p.x, p.y, &command));
    EXPECT_EQ(command, kCmdGameStart);
    EXPECT_FALSE(bar.IsOpen());

    // Press on a title, drag onto an item of the next menu, release.
    p = Centre(bar.TitleRect(kGame));
    bar.MouseDown(p.x, p.y, &command);
    p = Centre(bar.TitleRect(kTest));
    EXPECT_TRUE(bar.MouseMove(p.x, p.y));
    EXPECT_EQ(bar.OpenMenu(), kTest);
    p = Centre(bar.ItemRect(kTest, 0));
    bar.MouseMove(p.x, p.y);
    EXPECT_EQ(bar.HotItem(), 0);
    EXPECT_TRUE(bar.MouseUp(p.x, p.y, &command));
    EXPECT_EQ(command, kCmdPlaySounds);

    // A separator chooses nothing and leaves the menu open; a press outside
    // the menu closes it; a second press on the open title closes it too.
    p = Centre(bar.TitleRect(kFile));
    bar.MouseDown(p.x, p.y, &command);
    bar.MouseUp(p.x, p.y, &command);
    const Point separator = Centre(bar.ItemRect(kFile, 2));
    EXPECT_TRUE(bar.MouseDown(separator.x, separator.y, &command));
    EXPECT_EQ(command, 0);
    EXPECT_TRUE(bar.IsOpen());
    EXPECT_TRUE(bar.MouseDown(600, 400, &command));
    EXPECT_FALSE(bar.IsOpen());
    bar.MouseDown(p.x, p.y, &command);
    bar.MouseDown(p.x, p.y, &command);
    EXPECT_FALSE(bar.IsOpen());
    EXPECT_EQ(command, 0);
}

TEST(TestMenuTest, KeysOpenMoveAndChoose)
{
    MenuBar bar(CGameApp::TestMenus());
    int command = -1;
    EXPECT_FALSE(bar.KeyDown(SDLK_a, &command));   // game keys pass while closed

    struct Step {
        int key;
        int open;      // menu open afterwards (-1 none)
        int hot;       // hot item afterwards
        int command;   // command chosen
    };
    const Step steps[] = {
        {SDLK_F10, kFile, -1, 0},
        {SDLK_DOWN, kFile, 0, 0},
        {SDLK_DOWN, kFile, 1, 0},
        {SDLK_DOWN, kFile, 3, 0},   // the separator is skipped
        {SDLK_DOWN, kFile, 0, 0},   // and the list wraps
        {SDLK_UP, kFile, 3, 0},
        {SDLK_LEFT, kTest, -1, 0},  // titles wrap too
        {SDLK_a, kTest, -1, 0},     // an open menu takes every key
        {SDLK_RETURN, kTest, -1, 0},  // nothing hot: nothing chosen
        {SDLK_UP, kTest, 0, 0},
        {SDLK_RETURN, -1, -1, kCmdPlaySounds},
        {SDLK_LALT, kFile, -1, 0},
        {SDLK_RIGHT, kEdit, -1, 0},
        {SDLK_ESCAPE, -1, -1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(SDL_GetKeyName(s.key));
        EXPECT_TRUE(bar.KeyDown(s.key, &command));
        EXPECT_EQ(bar.OpenMenu(), s.open);
        EXPECT_EQ(bar.HotItem(), s.hot);
        EXPECT_EQ(command, s.command);
    }
}

TEST(TestMenuTest, EventsReachTheBar)
{
    MenuBar bar(CGameApp::TestMenus());
    int command = -1;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    const Point p = Centre(bar.TitleRect(kHelp));
    e.button.x = p.x;
    e.button.y = p.y;
    EXPECT_FALSE(bar.HandleEvent(e, &command));   // only the left button
    e.button.button = SDL_BUTTON_LEFT;
    EXPECT_TRUE(bar.HandleEvent(e, &command));
    EXPECT_EQ(bar.OpenMenu(), kHelp);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_DOWN;
    bar.HandleEvent(e, &command);
    e.key.keysym.sym = SDLK_RETURN;
    EXPECT_TRUE(bar.HandleEvent(e, &command));
    EXPECT_EQ(command, kCmdAppAbout);
}

class MenuDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::DisplayOptions options;
        options.backend = plat::DisplayBackend::Headless;
        display = plat::Display::Create(options);
        ASSERT_TRUE(display);
        ASSERT_EQ(display->CreateSurface(640, 480, &surface), plat::DD_OK);
        // A picture with a different value in every pixel of a row.
        for (int y = 0; y < 480; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(surface->Memory() + size_t(y) * surface->PitchBytes());
            for (int x = 0; x < 640; ++x)
                row[x] = uint16_t(x * 7 + y * 13);
        }
        picture.assign(surface->Memory(), surface->Memory() + size_t(surface->PitchBytes()) * 480);
    }
    bool SameAsPicture(const plat::Rect& r) const
    {
        for (int y = r.top; y < r.bottom; ++y) {
            const size_t at = size_t(y) * surface->PitchBytes() + size_t(r.left) * 2;
            if (std::memcmp(surface->Memory() + at, &picture[at], size_t(r.Width()) * 2) != 0)
                return false;
        }
        return true;
    }

    HeadlessPlatform platform;
    std::unique_ptr<plat::Display> display;
    plat::Surface* surface = nullptr;
    std::vector<uint8_t> picture;
};

TEST_F(MenuDrawTest, DrawsOnceAndPutsBackWhatTheMenuCovered)
{
    MenuBar bar(CGameApp::TestMenus());
    const plat::Rect below{0, MenuBar::kBarHeight, 640, 480};

    EXPECT_TRUE(bar.Draw(surface));
    EXPECT_FALSE(SameAsPicture(bar.BarRect()));
    EXPECT_TRUE(SameAsPicture(below));
    EXPECT_FALSE(bar.Draw(surface));   // nothing changed

    // The game drew over the bar: it is drawn again.
    surface->Memory()[4] ^= 0xFF;
    EXPECT_TRUE(bar.Draw(surface));

    bar.Open(kFile);
    EXPECT_TRUE(bar.Draw(surface));
    const plat::Rect drop = bar.DropdownRect(kFile);
    EXPECT_FALSE(SameAsPicture(drop));
    const plat::Rect right{drop.right, MenuBar::kBarHeight, 640, 480};
    EXPECT_TRUE(SameAsPicture(right));

    // Moving to another menu puts the first one's pixels back.
    bar.Open(kTest);
    EXPECT_TRUE(bar.Draw(surface));
    EXPECT_TRUE(SameAsPicture(drop));
    EXPECT_FALSE(SameAsPicture(bar.DropdownRect(kTest)));

    bar.Close();
    EXPECT_TRUE(bar.Draw(surface));
    EXPECT_TRUE(SameAsPicture(below));

    // Surfaces it cannot draw on are left alone.
    plat::Surface* eight = nullptr;
    ASSERT_EQ(display->CreateSurface(640, 480, &eight, 8), plat::DD_OK);
    EXPECT_FALSE(bar.Draw(eight));
    EXPECT_FALSE(bar.Draw(nullptr));
}

}  // namespace
