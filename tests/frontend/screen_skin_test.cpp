// The screen skin: the opening sequence panel by panel with fake clips,
// the background click, clips that cannot be shown, FancyButton's look and
// press handling, the scaling procedures, item sound pan and the colour
// list.
#include "skin_fixture.h"

#include <SDL.h>

#include "engine/messages.h"
#include "shell/options.h"

namespace {

// A screen of two panels: item 0 at design (10,10) 100x60 with button 10
// and a static on it; item 1 at (150,10) 100x60 with button 11; button 12
// lies on no panel.
class TwoPanelScreen : public CSkinDialog {
public:
    // Template() is static because the base constructor needs the finished template before this
    // object exists.
    TwoPanelScreen() : CSkinDialog(Template()) {}
    static ui::DialogTemplate Template()
    {
        ui::DialogTemplate t;
        // Positions are in design units, which become pixels at twice the size. Button 10 and
        // static 13 lie inside panel 100 (x 10 to 110, y 10 to 70) and button 11 inside panel 101
        // (x 150 to 250). Button 12 starts at y 200, below both, so it belongs to neither.
        t.controls = {
            {100, "Static", "", 10, 10, 100, 60, 0},
            {101, "Static", "", 150, 10, 100, 60, 0},
            {10, "FancyButton", ">first", 20, 20, 59, 10, 0},
            {13, "Static", "label", 20, 40, 59, 10, 0},
            {11, "FancyButton", "^second", 160, 20, 59, 10, 0},
            {12, "FancyButton", "@loose", 20, 200, 59, 10, 0},
        };
        return t;
    }
    void DeclareItems() override
    {
        // The order of these calls gives the item indexes the tests use: control 100 becomes item
        // 0 and control 101 item 1. The name leads to the clip, so "panela" is looked up as
        // panela.avi, and the numbers are sound ids. Different ids for the two panels let a test
        // tell which one was heard.
        m_skin.AddButton(Item(100), "panela", 9, 9);
        m_skin.AddButton(Item(101), "panelb", 11, 11);
    }
    // Keeps the ids in order of arrival, so a test can check both that a command came and that no
    // other did.
    void OnSkinCommand(int id, int) override { commands.push_back(id); }
    std::vector<int> commands;
};

class ScreenSkinTest : public SkinFixture {
protected:
    bool Shown(TwoPanelScreen& s, int id) { return s.Item(id)->IsVisible(); }
    bool Enabled(TwoPanelScreen& s, int id) { return s.Item(id)->IsEnabled(); }
};

// The steps queued on the driver run while RunModal turns the message loop, so they may refer to
// the screen as a live dialog. The last step has to call EndDialog, and its argument comes back
// from RunModal, here 5.
TEST_F(ScreenSkinTest, OpeningShowsEachPanelsControlsWhenItsClipEnds)
{
    // The first number sets how long a clip runs. Small values let the opening finish by itself,
    // while the 500 used in other tests keeps a clip open until the test has acted.
    clips["panela.avi"] = {10, 40, 30, 20};
    clips["panelb.avi"] = {20, 40, 30, 20};
    TwoPanelScreen s;
    UiDriver d;
    d.Until([&] { return s.Skin().m_panes[0].IsOpen(); }, 1000, "item 0's clip")
        .Do([&] {
            // Only the panel frames show; nothing but statics is enabled.
            for (int id : {10, 11, 12, 13}) EXPECT_FALSE(Shown(s, id)) << id;
            EXPECT_TRUE(Shown(s, 100));
            for (int id : {10, 11, 12}) EXPECT_FALSE(Enabled(s, id)) << id;
            // Static 13 is enabled yet still hidden, so being enabled says nothing about being
            // shown. The two states are checked apart throughout the opening.
            EXPECT_TRUE(Enabled(s, 13));
        })
        .Until([&] { return Shown(s, 10); }, 1000, "item 0's controls")
        .Do([&] {
            // Exactly item 0's controls; still disabled until the last item.
            EXPECT_TRUE(Shown(s, 13));
            EXPECT_FALSE(Shown(s, 11));
            EXPECT_FALSE(Enabled(s, 10));
            // Item 1's clip is already open when item 0's controls appear: the end of one clip
            // both shows its controls and starts the next item.
            EXPECT_TRUE(s.Skin().m_panes[1].IsOpen());
        })
        .Until([&] { return s.Skin().m_finished == 1; }, 2000, "the end of the opening")
        .Do([&] {
            EXPECT_TRUE(Shown(s, 11));
            // Enabling at the end goes by control and not by panel, so button 12 is enabled too,
            // although the next check finds it still hidden.
            for (int id : {10, 11, 12}) EXPECT_TRUE(Enabled(s, id)) << id;
            EXPECT_FALSE(Shown(s, 12)) << "a control on no panel never shows";
            s.EndDialog(5);
        });
    EXPECT_EQ(s.RunModal(), 5);
    // An ASSERT, because the lines below index the list and must not run when fewer than two
    // sounds were played.
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].id, 9);
    EXPECT_EQ(sounds[1].id, 11);
    EXPECT_EQ(sounds[0].volume, -1000);
}

// The click point (600,400) has to miss every control. The panels end at pixel 500 across and 140
// down, and button 12 covers about x 40 to 158 from y 400, so the point lies well to its right.
// Moving a control in the template can turn this click into a button press.
TEST_F(ScreenSkinTest, BackgroundClickShowsTheRestAsStillsOnce)
{
    clips["panela.avi"] = {500, 40, 30, 20};
    clips["panelb.avi"] = {500, 40, 30, 20};
    TwoPanelScreen s;
    UiDriver d;
    size_t soundsAfterFirst = 0;
    d.Until([&] { return s.Skin().m_panes[0].IsOpen(); }, 1000, "item 0's clip")
        .ClickAt(600, 400)
        .Wait(30)
        .Do([&] {
            EXPECT_EQ(s.Skin().m_finished, 1);
            for (int id : {10, 11, 13}) EXPECT_TRUE(Shown(s, id)) << id;
            for (int id : {10, 11, 12}) EXPECT_TRUE(Enabled(s, id)) << id;
            EXPECT_FALSE(s.Skin().m_panes[0].IsOpen());
            EXPECT_FALSE(s.Skin().m_panes[1].IsOpen());
            // Taken after the first click, so that the second click can be shown to add no sound.
            soundsAfterFirst = sounds.size();
        })
        .ClickAt(600, 400)
        .Wait(30)
        .Do([&] {
            EXPECT_EQ(s.Skin().m_finished, 1);
            // With two items, 2 is one past the last index, which is where the sequence rests once
            // it is over. A second click must not move it further.
            EXPECT_EQ(s.Skin().m_currentItem, 2);
            EXPECT_EQ(sounds.size(), soundsAfterFirst);
            EXPECT_TRUE(s.commands.empty());
            s.EndDialog(0);
        });
    s.RunModal();
    // Stills play no item sounds: only item 0's clip sound was heard.
    EXPECT_EQ(soundsAfterFirst, 1u);
}

// A press on a button its panel has already shown, while a later panel
// still opens, shows the rest at once and presses the button: the player
// could see it.  A press where no control shows yet is a background click.
TEST_F(ScreenSkinTest, APressOnAShownButtonDuringTheOpeningPressesIt)
{
    struct Case {
        int id;           // the control pressed at
        int command;      // what its release gives (0 nothing)
    };
    // Button 10 is already shown, so the press reaches it. Button 11 is still hidden behind its
    // running clip, so the press at its place counts as background. Static 13 is shown but gives
    // no command.
    const Case cases[] = {{10, 10}, {11, 0}, {13, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        clips["panela.avi"] = {5, 40, 30, 20};
        clips["panelb.avi"] = {500, 40, 30, 20};
        TwoPanelScreen s;
        UiDriver d;
        // Both conditions are needed to catch the moment between the panels: item 0 has finished
        // while item 1 is still opening. The lengths 5 and 500 make that moment long enough to
        // press in.
        d.Until([&] { return Shown(s, 10) && s.Skin().m_panes[1].IsOpen(); }, 2000, "item 0's controls")
            .Do([&] { ASSERT_FALSE(Enabled(s, 10)); })
            .Click(c.id)
            .Wait(30)
            .Do([&] {
                // One press has two effects here. It ends the opening, which enables the buttons,
                // and then it still counts for the control under it, although button 10 was
                // disabled when the mouse went down.
                EXPECT_EQ(s.Skin().m_finished, 1);
                EXPECT_TRUE(Enabled(s, 11));
                EXPECT_EQ(s.commands, c.command ? std::vector<int>{c.command} : std::vector<int>{});
                s.EndDialog(0);
            });
        s.RunModal();
    }
}

TEST_F(ScreenSkinTest, AClipThatCannotBeShownGivesWayToItsStill)
{
    // panela.avi is missing; panelb.avi opens but will not play.
    clips["panelb.avi"] = {10, 40, 30, 20, 0x00FF00, false};
    TwoPanelScreen s;
    UiDriver d;
    d.Until([&] { return s.Skin().m_finished == 1; }, 1000, "the end of the opening")
        .Do([&] {
            // A failed clip must not stall the sequence: each panel still gets its controls, and
            // they are enabled at the end as after a normal opening.
            for (int id : {10, 11}) EXPECT_TRUE(Shown(s, id) && Enabled(s, id)) << id;
            s.EndDialog(0);
        });
    s.RunModal();
    EXPECT_TRUE(LogHas("Cannot load necessary file: data\\UI\\panela.avi"));
    EXPECT_TRUE(LogHas("cannot be played"));
    for (const std::string& line : plat::MessageBoxLog()) EXPECT_EQ(line.find("CDROM"), std::string::npos);
}

TEST_F(ScreenSkinTest, FastUIShowsEveryPanelAtOnceWithoutSounds)
{
    clips["panela.avi"] = {500, 40, 30, 20};
    clips["panelb.avi"] = {500, 40, 30, 20};
    // g_options is shared by the whole test program, so the old value is put back after the dialog
    // has closed.
    const int saved = g_options.m_fastUI;
    g_options.m_fastUI = 1;
    TwoPanelScreen s;
    UiDriver d;
    // The limit is a tenth of the usual 1000, since nothing has to be waited for when no clip
    // runs.
    d.Until([&] { return s.Skin().m_finished == 1; }, 100, "the opening in one pass")
        .Do([&] {
            for (int id : {10, 11, 13}) EXPECT_TRUE(Shown(s, id)) << id;
            // The fixture lists the clips that were opened. An empty list shows that the clips
            // were skipped altogether, not opened and cut short.
            EXPECT_TRUE(opened.empty()) << "no clip was opened";
            s.EndDialog(0);
        });
    s.RunModal();
    g_options.m_fastUI = saved;
    EXPECT_TRUE(sounds.empty());
}

TEST_F(ScreenSkinTest, ButtonsAnswerClicksAndEnterEscapeNeverClose)
{
    clips["panela.avi"] = {2, 40, 30, 20};
    clips["panelb.avi"] = {2, 40, 30, 20};
    TwoPanelScreen s;
    UiDriver d;
    d.Until([&] { return s.Skin().m_finished == 1; }, 1000, "the end of the opening")
        .Key(SDLK_RETURN)
        .Key(SDLK_ESCAPE)
        .Click(11)
        .Wait(30)
        .Do([&] { s.EndDialog(3); });
    // Return and Escape come before the click. Had either closed the dialog, the result would not
    // be the 3 of the last step, and had Return pressed a button, the command list would hold more
    // than the one 11.
    EXPECT_EQ(s.RunModal(), 3);
    EXPECT_EQ(s.commands, std::vector<int>{11});
}

TEST_F(ScreenSkinTest, HeldItemsKeepTheirControlsUntilReleased)
{
    clips["panela.avi"] = {2, 40, 30, 20};
    clips["panelb.avi"] = {2, 40, 30, 20};
    TwoPanelScreen s;
    UiDriver d;
    d.Until([&] { return s.Skin().m_finished == 1; }, 1000, "the end of the opening")
        .Do([&] {
            // The opening has already played sounds, so the new one is recognised by the list
            // growing and by its last entry.
            const size_t before = sounds.size();
            s.Skin().HideItemControls(1);
            EXPECT_FALSE(Shown(s, 11));
            EXPECT_EQ(s.Skin().m_held[1], 1);
            ASSERT_GT(sounds.size(), before);
            EXPECT_EQ(sounds.back().id, 8) << "a held item sounds 8";
            s.Skin().HideItemControls(1);   // already held: nothing
            // While an item is held, a request to show its controls is refused. Releasing it is
            // what brings them back.
            s.Skin().ShowItemControls(1, 1);
            EXPECT_FALSE(Shown(s, 11));
            s.Skin().ReleaseButton(0);   // open: nothing
            // Releasing item 1 does not show its controls at once, which is why the next step
            // waits for button 11. The clip runs again first, and its end shows them.
            s.Skin().ReleaseButton(1);
        })
        .Until([&] { return Shown(s, 11); }, 1000, "item 1's controls")
        .Do([&] {
            EXPECT_EQ(s.Skin().m_finished, 1);
            EXPECT_EQ(s.Skin().m_currentItem, 2) << "a clip outside the sequence does not advance it";
            s.EndDialog(0);
        });
    s.RunModal();
}

// ---- FancyButton ----------------------------------------------------------------------

struct ProbeDialog : ui::Dialog {
    // An empty dialog to which each test adds the controls it needs. It is painted or called
    // directly, without running its message loop.
    ProbeDialog() : ui::Dialog(ui::DialogTemplate{}) {}
};

TEST_F(ScreenSkinTest, FancyButtonColoursByStateAndIcon)
{
    using ui::Rgb;
    struct Case {
        int state;
        const char* caption;
        uint32_t outer, middle, fill, icon;
    };
    // The first character of the caption picks both the icon and its colour family. With '@', '^'
    // and '>' the icon has the green of the outer frame; with '#', '&' and '}' it has equal red
    // and green, 64 when idle and 128 otherwise. The fill is black except in the pressed state.
    const Case cases[] = {
        {kFancyIdle, "@ok", Rgb(0, 64, 0), Rgb(0, 128, 0), 0, Rgb(0, 64, 0)},
        {kFancyHover, "^go", Rgb(0, 128, 0), Rgb(0, 255, 0), 0, Rgb(0, 128, 0)},
        {kFancyPressed, ">on", Rgb(0, 128, 0), Rgb(0, 255, 0), Rgb(0, 128, 0), Rgb(0, 128, 0)},
        {kFancyIdle, "#ok", Rgb(0, 64, 0), Rgb(0, 128, 0), 0, Rgb(64, 64, 0)},
        {kFancyHover, "&go", Rgb(0, 128, 0), Rgb(0, 255, 0), 0, Rgb(128, 128, 0)},
        {kFancyPressed, "}on", Rgb(0, 128, 0), Rgb(0, 255, 0), Rgb(0, 128, 0), Rgb(128, 128, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The surface is shared by the cases, so it is cleared to keep the pixels of the previous
        // button from passing a check.
        screen.Surface()->ColorFill(nullptr, 0);
        ProbeDialog dialog;
        // 120 x 20 pixels at (100, 100).
        auto* button = static_cast<FancyButton*>(dialog.CreateControl({7, "FancyButton", c.caption, 50, 50, 60, 10, 0}));
        ASSERT_NE(button, nullptr);
        // A pressed button is reached through hover, so both states start with a mouse move. The
        // comparison relies on kFancyIdle being lower than the other two states.
        if (c.state >= kFancyHover) button->OnMouseMove(110, 110);
        if (c.state == kFancyPressed) button->OnLButtonDown(110, 110, false);
        ASSERT_EQ(button->State(), c.state);
        dialog.Paint(screen.Surface());
        auto at = [&](int x, int y) { return screen.Pixel(100 + x, 100 + y); };
        // The expected colours pass through Shown565, because a 16-bit surface keeps just five or
        // six bits of each channel and the pixels read back differ from the full values.
        EXPECT_EQ(at(40, 0), Shown565(c.outer)) << "outer frame, top";
        EXPECT_EQ(at(40, 2), Shown565(c.outer)) << "inner frame, top";
        EXPECT_EQ(at(119, 10), Shown565(c.outer)) << "inner frame, right";
        EXPECT_EQ(at(40, 1), Shown565(c.middle)) << "middle frame, top";
        // The frames are not alike on all sides. From the top, rows 0 and 2 have the outer colour
        // and row 1 the middle one, but the last row, 19, has the middle colour while the last
        // column, 119, has the outer one.
        EXPECT_EQ(at(40, 19), Shown565(c.middle)) << "middle frame, bottom";
        EXPECT_EQ(at(30, 5), Shown565(c.fill)) << "fill";
        EXPECT_EQ(at(8, 10), Shown565(c.icon)) << "icon";
    }
}

TEST_F(ScreenSkinTest, FancyButtonTextByIconCharacter)
{
    // "}single player" draws its dimmed triangle and the text without '}';
    // a caption without an icon character is drawn whole.  Counted: pixels
    // of the text's colour (fully or partly covered) right of the icon, and
    // of the icon's colour left of the text.
    struct Count {
        int icon = 0, text = 0;
    };
    auto count = [&](const char* caption, uint32_t textColour, uint32_t iconColour) {
        screen.Surface()->ColorFill(nullptr, 0);
        ProbeDialog dialog;
        dialog.CreateControl({7, "FancyButton", caption, 50, 50, 80, 10, 0});
        dialog.Paint(screen.Surface());
        Count n;
        // The button covers pixels 100 to 260 by 100 to 120. Starting at row 104 and stopping
        // before 117 and before column 254 leaves out the frame lines, whose colours would
        // otherwise be counted.
        for (int y = 104; y < 117; ++y)
            for (int x = 100; x < 254; ++x) {
                const uint32_t p = screen.Pixel(x, y);
                // The icon is matched by its exact colour in columns 107 to 117. The text, from
                // column 120 on, is matched by hue, because its smoothed edges are darker shades
                // of the same colour.
                if (x >= 107 && x < 118 && p == Shown565(iconColour)) ++n.icon;   // right of the frame lines
                // Same hue as the text colour: red and green in its proportion.
                const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF);
                const bool yellowish = r > 40 && std::abs(r - g) < 24;
                const bool greenish = g > 40 && r < 16;
                // A text colour with any red in it is taken as the yellow kind, otherwise as the
                // green. Rgb(255, 255, 0) therefore selects the first test and Rgb(0, 255, 0) the
                // second.
                if (x >= 120 && ((textColour >> 16) ? yellowish : greenish)) ++n.text;
            }
        return n;
    };
    const Count dimmed = count("}single player", ui::Rgb(255, 255, 0), ui::Rgb(64, 64, 0));
    EXPECT_GT(dimmed.icon, 20) << "the dimmed triangle";
    EXPECT_GT(dimmed.text, 100) << "the dimmed text";
    const Count plain = count(">single player", ui::Rgb(0, 255, 0), ui::Rgb(0, 64, 0));
    EXPECT_GT(plain.icon, 20);
    const Count whole = count("Hsingle player", ui::Rgb(0, 255, 0), ui::Rgb(0, 64, 0));
    EXPECT_EQ(whole.icon, 0) << "no icon";
    // Both captions share "single player", so the surplus must come from the 'H'. The margin of 10
    // keeps a few stray pixels from passing for a letter.
    EXPECT_GT(whole.text, plain.text + 10) << "without an icon the first character is drawn too";
}

class CommandRecorder : public ui::Dialog {
public:
    CommandRecorder() : ui::Dialog(Template()) {}
    static ui::DialogTemplate Template()
    {
        ui::DialogTemplate t;
        t.controls = {{21, "FancyButton", "^act", 50, 50, 60, 10, 0}};
        return t;
    }
    void OnCommand(int id, int code) override
    {
        // Records the notification code of the one button and then passes every command on, so the
        // base class still does its own handling.
        if (id == 21) commands.push_back(code);
        ui::Dialog::OnCommand(id, code);
    }
    std::vector<int> commands;
};

TEST_F(ScreenSkinTest, FancyButtonPressAndRelease)
{
    CommandRecorder dialog;
    UiDriver d;
    // Inside the button: (100..220, 100..120).
    d.Move(110, 110)
        .Press(110, 110)
        .Do([&] {
            EXPECT_EQ(static_cast<FancyButton*>(dialog.Item(21))->State(), kFancyPressed);
            ASSERT_FALSE(sounds.empty());
            EXPECT_EQ(sounds.back().id, 1);
        })
        .Move(300, 300)   // out while pressed: cancelled
        .Release(300, 300)
        .Do([&] {
            // Leaving the button with the mouse down drops the press, so the release outside gives
            // no command and the button is idle again.
            EXPECT_TRUE(dialog.commands.empty());
            EXPECT_EQ(static_cast<FancyButton*>(dialog.Item(21))->State(), kFancyIdle);
        })
        .Press(300, 300)   // pressed elsewhere, released over it
        .Move(150, 110)
        .Release(150, 110)
        .Do([&] {
            // The release over the button is what counts: a press begun at (300,300) still yields
            // a click when it ends at (150,110).
            EXPECT_EQ(dialog.commands, std::vector<int>{ui::kBnClicked});
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

// ---- scaling, pan, colours ----------------------------------------------------------------

TEST(SkinScaling, ProceduresMapDesignRectanglesToTheirSizes)
{
    struct Case {
        int w, h;
        plat::Rect child, dialog;
        plat::Rect expected;   // x, y, x2, y2
    };
    // The expected edges fit offset * size / (dialog span + 1), cut to a whole number. In the
    // third row the left edge is 30 * 450 / 301 = 44.85, giving 44, where dividing by 300 would
    // give 45. The same extra one turns 126 into 125 in the first row, although the dialog already
    // has the target size.
    const Case cases[] = {
        {640, 480, {126, 54, 244, 74}, {0, 0, 640, 480}, {125, 53, 243, 73}},
        {362, 254, {130, 70, 230, 90}, {100, 50, 400, 250}, {36, 25, 156, 50}},
        {450, 320, {130, 70, 230, 90}, {100, 50, 400, 250}, {44, 31, 194, 63}},
        {284, 168, {130, 70, 230, 90}, {100, 50, 400, 250}, {28, 16, 122, 33}},
    };
    for (const Case& c : cases) {
        const plat::Rect r = ScaledChildRect(c.child, c.dialog, c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left) << c.w;
        EXPECT_EQ(r.top, c.expected.top) << c.w;
        EXPECT_EQ(r.right, c.expected.right) << c.w;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.w;
    }
}

TEST_F(ScreenSkinTest, ScaleToSkinHidesAndRecordsEveryChildButItemWindows)
{
    ProbeDialog dialog;
    ui::Window* item = dialog.CreateControl({1, "Static", "", 10, 10, 100, 60, 0});
    ui::Window* button = dialog.CreateControl({2, "FancyButton", ">b", 20, 20, 59, 10, 0});
    CScreenSkin skin(&dialog);
    // Registering the item first is what exempts it from the scaling below, so it stays visible
    // and gets no hot spot.
    skin.AddButton(item, "x", 9, 9);
    // The scaling divides by the dialog's size, so the dialog is given its full 640 by 480 before
    // any child is scaled.
    dialog.MoveWindow({0, 0, 640, 480});
    EXPECT_EQ(ScaleChildToSkin(&dialog, item, &skin), 1);
    EXPECT_EQ(ScaleChildToSkin(&dialog, button, &skin), 1);
    EXPECT_TRUE(item->IsVisible());
    EXPECT_FALSE(button->IsVisible());
    ASSERT_EQ(skin.m_hotSpotCount, 1);
    EXPECT_EQ(skin.m_hotSpots[0].window, button);
    // Design (20,20)-(79,30) -> pixels (40,40)-(158,60) -> scaled.
    EXPECT_EQ(skin.m_hotSpots[0].left, 39);
    EXPECT_EQ(skin.m_hotSpots[0].top, 39);
    EXPECT_EQ(skin.m_hotSpots[0].right, 157);
    EXPECT_EQ(skin.m_hotSpots[0].bottom, 59);
    // Just the recorded hot spot is scaled, for example 158 * 640 / 641 = 157.75 to 157. The
    // window keeps its own rectangle.
    EXPECT_EQ(button->Rect().right, 158);
}

TEST_F(ScreenSkinTest, ItemSoundPanFollowsTheItemsCentre)
{
    // The pan is linear over the 640 pixel width: (centre * 10000 - 3200000) / 320. A centre of
    // 160 gives -1600000 / 320 = -5000.
    const int table[][2] = {{0, -10000}, {160, -5000}, {320, 0}, {480, 5000}, {640, 10000}};
    for (const auto& row : table) EXPECT_EQ(CScreenSkin::PanForCentre(row[0]), row[1]) << row[0];

    ProbeDialog dialog;
    ui::Window* item = dialog.CreateControl({1, "Static", "", 0, 0, 80, 20, 0});   // pixels 0..159
    CScreenSkin skin(&dialog);
    // Set by hand, because the skin is used here without an opening. With 0 sounds are played,
    // with 1 they are not.
    skin.m_clipOption = 0;
    skin.AddButton(item, "x", 9, 4);
    skin.PlayButtonSound(0, 1);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].id, 4);
    EXPECT_EQ(sounds[0].volume, -1000);
    // The centre of pixels 0 to 159 is 79 in whole numbers, which gives -2410000 / 320, cut to
    // -7531. Using 80 as the centre would give -7500.
    EXPECT_EQ(sounds[0].pan, (79 * 10000 - 3200000) / 320);
    skin.m_clipOption = 1;   // FastUI: silent
    skin.PlayButtonSound(0, 0);
    EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(ScreenSkinTest, ColourListFramesSelectionAgainstTheSwatch)
{
    struct Case {
        uint32_t colorRef;
        uint32_t frame;
    };
    // The values have red in the lowest byte, so 0x0000FF is red. It gets a green frame to stand
    // out, while green and blue get a red one.
    const Case cases[] = {{0x0000FF, ui::Rgb(0, 255, 0)}, {0x00FF00, ui::Rgb(255, 0, 0)}, {0xFF0000, ui::Rgb(255, 0, 0)}};
    for (const Case& c : cases) {
        screen.Surface()->ColorFill(nullptr, 0);
        ProbeDialog dialog;
        CColorListBox list(&dialog, {5, "ListBox", "", 0, 0, 40, 20, 0});
        ui::Painter painter(screen.Surface(), {0, 0, 640, 480});
        const ui::ListBoxControl::Item item{"", c.colorRef};
        list.DrawItem(painter, {10, 10, 50, 18}, item, true, ui::ListBoxControl::kDrawEntire);
        const uint32_t swatch = ui::Rgb(c.colorRef & 0xFF, c.colorRef >> 8 & 0xFF, c.colorRef >> 16 & 0xFF);
        EXPECT_EQ(screen.Pixel(10, 10), Shown565(c.frame)) << std::hex << c.colorRef;
        EXPECT_EQ(screen.Pixel(30, 14), Shown565(swatch));
        // Unselected with a selection change: the frame takes the swatch's colour.
        list.DrawItem(painter, {10, 10, 50, 18}, item, false, ui::ListBoxControl::kDrawSelect);
        // This is drawn over the selected state on the same surface, so it also proves that the
        // old selection frame is painted out.
        EXPECT_EQ(screen.Pixel(10, 10), Shown565(swatch));
    }
}

TEST(ColourList, ComparisonAndSortedInsertion)
{
    // COLORREFs: 0x00BBGGRR.
    struct Case {
        uint32_t a, b;
        int expected;
    };
    const Case cases[] = {
        {0x000010, 0x000010, 0},    // equal
        {0x000010, 0x000020, -1},   // smaller sum first
        {0x200000, 0x000010, 1},
        // Equal sums of different colours: the second is never at least the
        // first in every channel, so each comes before the other.
        {0x000020, 0x002000, -1},
        {0x002000, 0x000020, -1},
        {0x001010, 0x100010, -1},
        {0x0a0a0a, 0x0a0a0a, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CColorListBox::CompareColours(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;

    // Two colours of one sum each compare "after" the other; insertion must
    // still keep every item.
    HeadlessPlatform platform;
    ProbeDialog dialog;
    CColorListBox list(&dialog, {5, "ListBox", "", 0, 0, 40, 40, 0});
    // The channel sums are 32, 32, 32, 16, 48 and 32, with 0x000020 entered twice, so the count of
    // 6 also shows that a repeated colour is kept.
    const uint32_t colours[] = {0x000020, 0x002000, 0x200000, 0x000010, 0x101010, 0x000020};
    for (uint32_t c : colours) list.AddColour(c);
    ASSERT_EQ(list.Count(), 6);
    // The two ends are the only places with a definite colour, the sums 16 and 48. The four
    // entries of sum 32 between them have no consistent order, so their places are not checked.
    EXPECT_EQ(list.GetItemData(0), 0x000010u);
    EXPECT_EQ(list.GetItemData(5), 0x101010u);
}

}  // namespace
