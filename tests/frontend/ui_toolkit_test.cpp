// The dialog toolkit driven by real events on virtual time: nested modal
// loops, timers, focus and Tab, Enter and Escape, text typed in UTF-8, the
// list, combo and slider controls, mouse capture and the skin's message box.
#include "skin_fixture.h"

#include <SDL.h>

#include "engine/messages.h"
#include "frontend/ui_controls.h"
#include "platform/app.h"

namespace {

using ui::ControlTemplate;

class RecordingDialog : public ui::Dialog {
public:
    explicit RecordingDialog(std::vector<ControlTemplate> controls, ui::Dialog* owner = nullptr)
        : ui::Dialog(Make(std::move(controls)), owner)
    {
    }
    static ui::DialogTemplate Make(std::vector<ControlTemplate> controls)
    {
        ui::DialogTemplate t;
        t.controls = std::move(controls);
        return t;
    }
    void OnCommand(int id, int code) override
    {
        commands.push_back({id, code});
        if (onCommand) onCommand(id, code);
        ui::Dialog::OnCommand(id, code);
    }
    void OnTimer(int id) override { timers.push_back(id); }
    std::vector<std::pair<int, int>> commands;
    std::vector<int> timers;
    std::function<void(int, int)> onCommand;

    template <class T>
    T* Get(int id) { return dynamic_cast<T*>(Item(id)); }
};

using ToolkitTest = SkinFixture;

TEST_F(ToolkitTest, NestedModalLoopsDisableOnlyTheOwnerAndEndAfterTheHandler)
{
    RecordingDialog outer({{31, "Button", "open", 10, 10, 40, 12, 0}, {33, "Button", "other", 60, 10, 40, 12, 0}});
    int childResult = 0;
    bool afterEnd = false;
    bool outerEnabledInside = true;
    outer.onCommand = [&](int id, int) {
        if (id != 31) return;
        RecordingDialog child({{32, "Button", "done", 100, 100, 40, 12, 0}}, &outer);
        child.onCommand = [&](int cid, int) {
            if (cid != 32) return;
            outerEnabledInside = outer.IsEnabled();
            child.EndDialog(42);
            afterEnd = child.IsRunning();   // still inside the loop until we return
        };
        childResult = child.RunModal();
    };
    UiDriver d;
    d.Click(31)
        .Until([&] { return ui::Dialog::Stack().size() == 2; }, 500, "the child")
        .ClickAt(160, 30)   // the owner's button, outside the child: nobody answers
        .Click(32)
        .Until([&] { return ui::Dialog::Stack().size() == 1; }, 500, "the child's end")
        .Do([&] {
            EXPECT_TRUE(outer.IsEnabled());
            outer.EndDialog(7);
        });
    EXPECT_EQ(outer.RunModal(), 7);
    EXPECT_EQ(childResult, 42);
    EXPECT_TRUE(afterEnd);
    EXPECT_FALSE(outerEnabledInside);
    EXPECT_EQ(outer.commands, (std::vector<std::pair<int, int>>{{31, 0}})) << "the disabled owner took no click";
}

// A dialog over a picture no dialog draws (the battle, an idle window)
// gives back what it covered when it closes, and the display shows it: no
// stale, clickable-looking picture of the dialog stays up.
TEST_F(ToolkitTest, AClosedDialogGivesBackThePictureItCovered)
{
    plat::Surface* s = screen.Surface();
    ASSERT_EQ(s->ColorFill(nullptr, 0x001F), plat::DD_OK);   // blue
    plat::Display* display = plat::Display::Current();
    display->Present();
    const int presents = display->PresentCount();
    RecordingDialog dialog({{10, "Button", "close", 10, 10, 60, 12, 0}});
    bool drawn = false;
    UiDriver d;
    d.Wait(50).Do([&] { drawn = s->PixelRgb(320, 240) != s->PixelRgb(0, 0) || s->PixelRgb(0, 0) != 0x0000FFu; })
        .Key(SDLK_ESCAPE);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_TRUE(drawn) << "the dialog drew over the picture";
    int blue = 0;
    for (int y = 0; y < 480; y += 8)
        for (int x = 0; x < 640; x += 8) blue += s->PixelRgb(x, y) == 0x0000FFu;
    EXPECT_EQ(blue, 80 * 60);
    EXPECT_GT(display->PresentCount(), presents);
    EXPECT_EQ(display->TakeChanges().Count(), plat::Display::kCellCols * plat::Display::kCellRows);
}

// A pop-up that lets the picture behind it show (as the in-battle pop-ups
// do) and a message box it opens, wider than itself: when the box closes,
// the picture the box covered comes back around the pop-up too, so that no
// picture of a closed box stays up behind the pop-up.
TEST_F(ToolkitTest, AClosedBoxOverASeeThroughPopUpLeavesNoPictureOfItself)
{
    class SeeThroughPopUp : public ui::Dialog {
    public:
        SeeThroughPopUp() : ui::Dialog(Template()) {}
        static ui::DialogTemplate Template()
        {
            ui::DialogTemplate t;
            t.width = 60;
            t.height = 30;
            t.controls = {{10, "Button", "tell", 4, 4, 40, 12, 0}};
            return t;
        }
        void PaintBackground(ui::Painter&) override {}
        void OnCommand(int id, int code) override
        {
            if (id == 10)
                plat::MessageBox("The game was not saved: a box far wider than the pop-up under it.", "Grimvast",
                                 plat::MB_OK);
            else
                ui::Dialog::OnCommand(id, code);
        }
    };
    plat::UseHeadlessMessageBoxes(false);
    ui::InstallSkinMessageBoxes();
    plat::Surface* s = screen.Surface();
    plat::Rect whole{0, 0, 640, 480};
    ASSERT_EQ(s->ColorFill(&whole, 0x001F), plat::DD_OK);   // blue
    SeeThroughPopUp popup;
    bool boxDrawn = false;
    int leftOver = -1;
    UiDriver d;
    d.Wait(50)
        .Click(10)
        .Until([] { return ui::Dialog::Stack().size() == 2; }, 500, "the box")
        .Wait(50)
        .Do([&] { boxDrawn = s->PixelRgb(320, 240) != 0x0000FFu; })
        .Key(SDLK_RETURN)
        .Until([] { return ui::Dialog::Stack().size() == 1; }, 500, "the box's end")
        .Wait(50)
        .Do([&] {
            leftOver = 0;
            for (int y = 0; y < 480; y += 4)
                for (int x = 0; x < 640; x += 4)
                    if (x >= 120 || y >= 60) leftOver += s->PixelRgb(x, y) != 0x0000FFu;
        })
        .Key(SDLK_ESCAPE);
    popup.RunModal();
    EXPECT_TRUE(boxDrawn);
    EXPECT_EQ(leftOver, 0) << "pixels of the closed box still drawn";
}

// A pop-up over a picture no dialog draws (the battle, the editor): a list
// of it that hung out below it gives the picture back when it closes.
TEST_F(ToolkitTest, AListHangingOutOfAPopUpGivesThePictureBackWhenItCloses)
{
    plat::Surface* s = screen.Surface();
    ASSERT_EQ(s->ColorFill(nullptr, 0x001F), plat::DD_OK);   // blue
    RecordingDialog dialog({{21, "ComboBox", "", 10, 20, 60, 10, ui::kTabStop}});
    auto combo = [&] { return dialog.Get<ui::ComboBoxControl>(21); };
    UiDriver d;
    // The pop-up is (100, 100)-(300, 160); the list of six rows reaches y 196.
    d.Do([&] {
         dialog.MoveWindow({100, 100, 300, 160});
         for (int i = 0; i < 6; ++i) combo()->AddString("entry " + std::to_string(i));
     })
        .Wait(20)
        .Click(21)
        .Wait(20)
        .Do([&] {
            ASSERT_TRUE(combo()->Dropped());
            EXPECT_NE(s->PixelRgb(150, 190), 0x0000FFu) << "the list is drawn below the pop-up";
        })
        .Key(SDLK_ESCAPE)
        .Wait(20)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            for (int y = 160; y < 200; y += 2)
                for (int x = 100; x < 300; x += 2) EXPECT_EQ(s->PixelRgb(x, y), 0x0000FFu) << x << "," << y;
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

TEST_F(ToolkitTest, TimersRunOnTheClock)
{
    RecordingDialog dialog({});
    UiDriver d;
    d.Do([&] { dialog.SetTimer(5, 100); })
        .Wait(1000)
        .Do([&] {
            EXPECT_GE(dialog.timers.size(), 9u);
            EXPECT_LE(dialog.timers.size(), 11u);
            dialog.KillTimer(5);
            dialog.timers.clear();
        })
        .Wait(500)
        .Do([&] {
            EXPECT_TRUE(dialog.timers.empty());
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

TEST_F(ToolkitTest, TabMovesAmongTabStopsAndEnterEscapeEnd)
{
    RecordingDialog dialog({{10, "Edit", "", 10, 10, 60, 12, ui::kTabStop},
                            {11, "Static", "note", 10, 30, 60, 12, 0},
                            {12, "Button", "check", 10, 50, 60, 12, ui::kCheckBox | ui::kTabStop},
                            {13, "ListBox", "", 10, 70, 60, 40, ui::kTabStop},
                            {14, "Button", "off", 10, 120, 60, 12, ui::kTabStop | ui::kDisabled}});
    std::vector<int> focus;
    auto record = [&] { focus.push_back(dialog.Focus() ? dialog.Focus()->Id() : 0); };
    UiDriver d;
    d.Key(SDLK_TAB).Do(record).Key(SDLK_TAB).Do(record).Key(SDLK_TAB).Do(record).Key(SDLK_TAB).Do(record)
        .Key(SDLK_TAB, KMOD_LSHIFT).Do(record)
        .Key(SDLK_SPACE)   // on the list: nothing
        .Key(SDLK_TAB, KMOD_LSHIFT).Key(SDLK_SPACE)
        .Do([&] { EXPECT_TRUE(dialog.Get<ui::ButtonControl>(12)->Checked()); })
        .Key(SDLK_ESCAPE);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_EQ(focus, (std::vector<int>{10, 12, 13, 10, 13}));

    RecordingDialog again({{10, "Edit", "", 10, 10, 60, 12, ui::kTabStop}});
    d.Key(SDLK_RETURN);
    EXPECT_EQ(again.RunModal(), ui::IDOK);
}

TEST_F(ToolkitTest, TypedTextArrivesInTheGamesCodePage)
{
    RecordingDialog dialog({{10, "Edit", "", 10, 10, 100, 12, ui::kTabStop},
                            {11, "Edit", "", 10, 30, 100, 40, ui::kTabStop | ui::kMultiLine}});
    UiDriver d;
    d.Click(10)
        .Type("Zo\xC3\xAB \xE2\x82\xAC")   // "Zoë €"
        .Type("\xE4\xB8\xAD")             // no code in the code page
        .Key(SDLK_BACKSPACE)
        .Type("!")
        .Click(11)
        .Type("a")
        .Key(SDLK_RETURN)   // a multi-line edit takes Enter
        .Type("b")
        .Do([&] {
            EXPECT_EQ(dialog.Item(10)->Text(), "Zo\xEB \x80!");
            EXPECT_EQ(dialog.Item(11)->Text(), "a\nb");
            EXPECT_TRUE(dialog.IsRunning());
            dialog.EndDialog(0);
        });
    dialog.RunModal();
    int changes = 0;
    for (const auto& c : dialog.commands) changes += c.first == 10 && c.second == ui::kEnChange;
    EXPECT_EQ(changes, 4);
}

TEST_F(ToolkitTest, ListComboAndSliderTakeClicksAndKeys)
{
    RecordingDialog dialog({{20, "ListBox", "", 10, 10, 80, 64, ui::kTabStop | ui::kSorted},
                            {21, "ComboBox", "", 120, 10, 80, 12, ui::kTabStop},
                            {22, "Slider", "", 10, 120, 111, 12, ui::kTabStop}});
    UiDriver d;
    auto list = [&] { return dialog.Get<ui::ListBoxControl>(20); };
    auto combo = [&] { return dialog.Get<ui::ComboBoxControl>(21); };
    auto slider = [&] { return dialog.Get<ui::SliderControl>(22); };
    d.Do([&] {
         for (const char* name : {"pear", "apple", "fig"}) list()->AddString(name, uint32_t(name[0]));
         EXPECT_EQ(list()->GetText(0), "apple");
         EXPECT_EQ(list()->GetItemData(2), uint32_t('p'));
         for (const char* name : {"one", "two", "three"}) combo()->AddString(name);
         slider()->SetRange(0, 100);
     })
        // Rows are 16 pixels from the list's top (20) plus its frame.
        .ClickAt(60, 21 + 16 + 8)
        .Do([&] { EXPECT_EQ(list()->GetCurSel(), 1); })
        .ClickAt(60, 21 + 16 + 8)   // again at once: a double click
        .Key(SDLK_DOWN)
        .Do([&] { EXPECT_EQ(list()->GetCurSel(), 2); })
        .Click(21)
        .Do([&] { EXPECT_TRUE(combo()->Dropped()); })
        .ClickAt(260, 44 + 1 + 16 + 8)   // the open list starts under the box (20..44)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            EXPECT_EQ(combo()->GetText(combo()->GetCurSel()), "two");
        })
        // Slider: 222 pixels wide at x 20; the track runs 211 pixels from 25.
        .Press(25, 250)
        .Move(109, 250)
        .Do([&] { EXPECT_EQ(slider()->GetPos(), 40); })
        .Move(151, 400)   // captured: tracks outside too
        .Do([&] { EXPECT_EQ(slider()->GetPos(), 60); })
        .Release(600, 400)
        .Do([&] { EXPECT_EQ(slider()->GetPos(), 100); })
        .Key(SDLK_LEFT)
        .Do([&] {
            EXPECT_EQ(slider()->GetPos(), 99);
            dialog.EndDialog(0);
        });
    dialog.RunModal();
    auto has = [&](int id, int code) {
        return std::find(dialog.commands.begin(), dialog.commands.end(), std::make_pair(id, code)) != dialog.commands.end();
    };
    EXPECT_TRUE(has(20, ui::kLbnSelChange));
    EXPECT_TRUE(has(20, ui::kLbnDblClk));
    EXPECT_TRUE(has(21, ui::kCbnSelChange));
    EXPECT_TRUE(has(22, ui::kSliderChanged));
}

// An open drop-down list longer than its rows scrolls with the wheel, and a
// click then picks the row shown there.
TEST_F(ToolkitTest, TheWheelScrollsAnOpenDropDownList)
{
    RecordingDialog dialog({{21, "ComboBox", "", 120, 10, 80, 12, ui::kTabStop}});
    auto combo = [&] { return dialog.Get<ui::ComboBoxControl>(21); };
    auto wheel = [](int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        plat::PostAppEvent(e);
    };
    UiDriver d;
    d.Do([&] {
         for (int i = 0; i < 12; ++i) combo()->AddString("entry " + std::to_string(i));
     })
        .Click(21)
        .Do([&] { wheel(-10); })
        .Wait(30)
        // The last eight rows show: the first row of the list is entry 4.
        .ClickAt(260, 44 + 1 + 8)
        .Do([&] {
            EXPECT_EQ(combo()->GetText(combo()->GetCurSel()), "entry 4");
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

// An open drop-down list owns the mouse over a button under it: the row
// under the pointer is highlighted, a click on it picks it, and neither the
// press nor the release reaches the button; a press beside the list only
// closes it.  Keys: Down and Up stop at the last and the first entry, open
// or closed, and the open list takes every key (Tab and Escape close it,
// Enter takes the highlighted row).
TEST_F(ToolkitTest, AnOpenDropDownListOwnsTheMouseAndTheKeys)
{
    // The combo's box is (240, 20)-(400, 44); its list (240, 44)-(400, 110)
    // lies over the push button (240, 70)-(400, 90), rows 1 and 2 of it.
    RecordingDialog dialog({{21, "ComboBox", "", 120, 10, 80, 12, ui::kTabStop},
                            {22, "Button", "press", 120, 35, 80, 10, ui::kTabStop},
                            {23, "Edit", "", 10, 200, 80, 12, ui::kTabStop},
                            ui::FancyButtonTemplate(24, "@abort", 10, 180, 60)});
    auto combo = [&] { return dialog.Get<ui::ComboBoxControl>(21); };
    auto selChanges = [&] {
        return std::count(dialog.commands.begin(), dialog.commands.end(), std::make_pair(21, int(ui::kCbnSelChange)));
    };
    auto button = [&] {
        return std::count_if(dialog.commands.begin(), dialog.commands.end(), [](auto c) { return c.first == 22; });
    };
    auto abort = [&] {
        return std::count_if(dialog.commands.begin(), dialog.commands.end(), [](auto c) { return c.first == 24; });
    };
    const int rowY = 44 + 1 + 16 * 2 + 8;   // row 2, over the button
    UiDriver d;
    d.Do([&] {
         for (const char* name : {"one", "two", "three", "four"}) combo()->AddString(name);
         EXPECT_EQ(combo()->DropRect().bottom, 44 + 4 * 16 + 2);
     })
        .Click(21)
        .Move(300, rowY)
        .Wait(20)
        .Do([&] {
            ASSERT_TRUE(combo()->Dropped());
            EXPECT_EQ(combo()->HotIndex(), 2);
            // The row under the pointer is highlighted, the one above not.
            EXPECT_EQ(screen.Pixel(380, rowY) & 0xFF00FFu, 0u);
            EXPECT_NEAR(int(screen.Pixel(380, rowY) >> 8 & 0xFF), 64, 4);
            EXPECT_EQ(screen.Pixel(380, rowY - 16), 0u);
        })
        .Press(300, rowY)
        .Wait(20)
        .Do([&] { EXPECT_TRUE(combo()->Dropped()) << "a row is picked when the button comes up"; })
        .Release(300, rowY)
        .Wait(20)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            EXPECT_EQ(combo()->GetCurSel(), 2);
            EXPECT_EQ(button(), 0) << "the button under the list took the click";
            EXPECT_EQ(dialog.Capture(), nullptr);
        })
        // A press beside the open list, on the edit field or on a skin's
        // button (which acts on a release), only closes it.
        .Click(21)
        .ClickAt(100, 412)
        .Wait(20)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            EXPECT_EQ(dialog.Focus(), combo()) << "the edit field took the press";
            EXPECT_EQ(dialog.Capture(), nullptr);
        })
        .Click(21)
        .ClickAt(80, 370)
        .Wait(20)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            EXPECT_EQ(abort(), 0) << "the skin's button under the pointer took the release";
            EXPECT_EQ(dialog.Capture(), nullptr);
        })
        .Click(22)
        .Wait(20)
        .Do([&] { EXPECT_EQ(button(), 1) << "with the list closed the button works"; })
        // Keys on the closed list: Down stops at "four", Up at "one".
        .Click(21)
        .Key(SDLK_ESCAPE)
        .Key(SDLK_DOWN)
        .Wait(20)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            EXPECT_EQ(combo()->GetCurSel(), 3);
            EXPECT_EQ(selChanges(), 2);
            EXPECT_TRUE(dialog.IsRunning()) << "Escape in the open list does not end the dialog";
        })
        .Key(SDLK_DOWN)
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(combo()->GetCurSel(), 3);
            EXPECT_EQ(selChanges(), 2);
        })
        .Key(SDLK_UP).Key(SDLK_UP).Key(SDLK_UP).Key(SDLK_UP)
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(combo()->GetCurSel(), 0);
            EXPECT_EQ(selChanges(), 5);
        })
        // Open: Down moves the highlight and the choice, and stops at the end;
        // typed text, Space and Tab go nowhere else; Enter takes the row.
        .Click(21)
        .Key(SDLK_DOWN).Key(SDLK_DOWN).Key(SDLK_DOWN).Key(SDLK_DOWN).Key(SDLK_DOWN)
        .Type("x")
        .Key(SDLK_SPACE)
        .Wait(20)
        .Do([&] {
            EXPECT_TRUE(combo()->Dropped());
            EXPECT_EQ(combo()->HotIndex(), 3);
            EXPECT_EQ(combo()->GetCurSel(), 3);
            EXPECT_EQ(button(), 1);
        })
        .Move(300, 44 + 1 + 8)
        .Key(SDLK_RETURN)
        .Wait(20)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            EXPECT_EQ(combo()->GetCurSel(), 0) << "Enter takes the row under the pointer";
            EXPECT_TRUE(dialog.IsRunning());
        })
        .Click(21)
        .Key(SDLK_TAB)
        .Wait(20)
        .Do([&] {
            EXPECT_FALSE(combo()->Dropped());
            EXPECT_EQ(dialog.Focus(), combo()) << "Tab only closed the list";
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

// A drop-down list that would leave the screen below opens above its box.
TEST_F(ToolkitTest, ADropDownListNearTheBottomOpensAbove)
{
    // Box (240, 440)-(400, 464); six rows do not fit below it.
    RecordingDialog dialog({{21, "ComboBox", "", 120, 220, 80, 12, ui::kTabStop}});
    auto combo = [&] { return dialog.Get<ui::ComboBoxControl>(21); };
    UiDriver d;
    d.Do([&] {
         for (int i = 0; i < 6; ++i) combo()->AddString("entry " + std::to_string(i));
         EXPECT_EQ(combo()->DropRect().bottom, 440);
         EXPECT_EQ(combo()->DropRect().top, 440 - 6 * 16 - 2);
     })
        .Click(21)
        .ClickAt(300, 440 - 6 * 16 - 2 + 1 + 8)
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(combo()->GetCurSel(), 0);
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

// Entries added to a sorted drop-down list before the chosen one keep that
// entry chosen; those added after it do not move it.
TEST_F(ToolkitTest, EntriesAddedToADropDownListKeepTheChoice)
{
    RecordingDialog dialog({{21, "ComboBox", "", 120, 10, 80, 12, ui::kSorted}});
    UiDriver d;
    d.Do([&] {
        auto* combo = dialog.Get<ui::ComboBoxControl>(21);
        combo->AddString("m");
        combo->SetCurSel(0);
        for (const char* name : {"c", "x", "a", "p", "b"}) {
            combo->AddString(name);
            EXPECT_EQ(combo->GetText(combo->GetCurSel()), "m") << "after " << name;
        }
        EXPECT_EQ(combo->GetCurSel(), 3);
        dialog.EndDialog(0);
    });
    dialog.RunModal();
}

// A drop-down list with more entries than its eight rows gets a scroll bar:
// arrows scroll a row, the track a page, the thumb drags, and none of it
// picks an entry or closes the list.  Entries too long for the list end in
// "..." inside it.
TEST_F(ToolkitTest, ALongDropDownListScrollsByItsBarAndCutsLongEntries)
{
    // Box (240, 20)-(400, 44); list (240, 44)-(400, 174) of 13 entries: bar
    // x 388..400, arrows y 44..56 and 162..174, track 56..162, thumb 65
    // high at 56 + 41 * top / 5.
    RecordingDialog dialog({{21, "ComboBox", "", 120, 10, 80, 12, ui::kTabStop}});
    auto combo = [&] { return dialog.Get<ui::ComboBoxControl>(21); };
    UiDriver d;
    d.Do([&] {
         for (int i = 0; i < 12; ++i) combo()->AddString("entry " + std::to_string(i));
         combo()->AddString("an entry with a name far too long for the list");
     })
        .Click(21)
        .Wait(20)
        .Do([&] {
            ASSERT_TRUE(combo()->HasScrollBar());
            EXPECT_EQ(screen.Pixel(394, 48) >> 8 & 0xFF, 0xFFu) << "the up arrow is drawn";
        })
        .ClickAt(394, 168)
        .Do([&] { EXPECT_EQ(combo()->TopIndex(), 1); })
        .ClickAt(394, 155)   // below the thumb (64..129 at row 1): a page on
        .Do([&] { EXPECT_EQ(combo()->TopIndex(), 5); })
        .ClickAt(394, 50)
        .Do([&] { EXPECT_EQ(combo()->TopIndex(), 4); })
        // The thumb (88..153 at row 4) dragged above the track.
        .Press(394, 100)
        .Move(394, 20)
        .Release(394, 20)
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(combo()->TopIndex(), 0);
            EXPECT_TRUE(combo()->Dropped()) << "the bar does not close the list";
            EXPECT_EQ(combo()->GetCurSel(), -1) << "the bar picks nothing";
        })
        .Key(SDLK_END)   // nothing
        .Do([] {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.y = -10;
            plat::PostAppEvent(e);
        })
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(combo()->TopIndex(), 5);
            // The long entry, last row: its letters end before the bar.
            const plat::Rect row = combo()->RowRect(12);
            EXPECT_EQ(row.right, 388);
            for (int y = row.top; y < row.bottom; ++y)
                for (int x = row.right - 2; x < row.right; ++x) EXPECT_EQ(screen.Pixel(x, y), 0u) << x << "," << y;
        })
        .ClickAt(300, 44 + 1 + 16 * 7 + 8)
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(combo()->GetCurSel(), 12);
            EXPECT_FALSE(combo()->Dropped());
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

// A list longer than its rows gets a scroll bar: arrows scroll a row, the
// track beside the thumb a page, the thumb drags, and clicks on the bar never
// select; a list that fits has none.
TEST_F(ToolkitTest, LongListsScrollByTheirScrollBar)
{
    // 160 x 80 pixels at (20, 20): five rows of 16; the bar is x 168..180,
    // its arrows y 20..32 and 88..100, the track between.
    RecordingDialog dialog({{20, "ListBox", "", 10, 10, 80, 40, ui::kTabStop}, {21, "ListBox", "", 10, 60, 80, 40, 0}});
    UiDriver d;
    auto list = [&] { return dialog.Get<ui::ListBoxControl>(20); };
    auto shortList = [&] { return dialog.Get<ui::ListBoxControl>(21); };
    d.Do([&] {
         for (int i = 0; i < 20; ++i) list()->AddString("item " + std::to_string(100 + i).substr(1));
         for (int i = 0; i < 3; ++i) shortList()->AddString("short");
         EXPECT_TRUE(list()->HasScrollBar());
         EXPECT_FALSE(shortList()->HasScrollBar());
     })
        .Wait(50)
        .Do([&] { EXPECT_EQ(screen.Pixel(174, 24) >> 8 & 0xFF, 0xFFu) << "the up arrow is drawn"; })
        .ClickAt(174, 94)
        .Do([&] { EXPECT_EQ(list()->TopIndex(), 1); })
        .ClickAt(174, 80)   // below the thumb: a page on
        .Do([&] { EXPECT_EQ(list()->TopIndex(), 6); })
        .ClickAt(174, 26)
        .Do([&] { EXPECT_EQ(list()->TopIndex(), 5); })
        // The thumb (14 pixels, at 46 for row 5) dragged past the end.
        .Press(174, 50)
        .Move(174, 300)
        .Release(174, 300)
        .Do([&] {
            EXPECT_EQ(list()->TopIndex(), 15);
            EXPECT_EQ(list()->GetCurSel(), -1) << "the bar selects nothing";
        })
        .ClickAt(60, 21 + 2 * 16 + 8)
        .Do([&] {
            EXPECT_EQ(list()->GetText(list()->GetCurSel()), "item 17");
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

// A multi-line edit of two rows: typing past its bottom scrolls; Up and Down
// move the caret a line, keeping its place across, and scroll back; a click
// puts the caret at the character under the pointer.
TEST_F(ToolkitTest, MultiLineEditMovesItsCaretByLinesAndScrolls)
{
    // 160 x 34 pixels at (20, 20): rows of 16 from y 22.
    RecordingDialog dialog({{30, "Edit", "", 10, 10, 80, 17, ui::kTabStop | ui::kMultiLine}});
    UiDriver d;
    auto edit = [&] { return dialog.Get<ui::EditControl>(30); };
    // Lines of one letter repeated, so that places across compare exactly.
    d.ClickAt(40, 30)
        .Type("bbbb")
        .Key(SDLK_RETURN)
        .Type("b")
        .Key(SDLK_RETURN)
        .Type("bbbb")
        .Key(SDLK_RETURN)
        .Type("bbbb")
        .Wait(30)
        .Do([&] {
            EXPECT_EQ(edit()->Text(), "bbbb\nb\nbbbb\nbbbb");
            EXPECT_EQ(edit()->FirstLine(), 2) << "the caret's line is in view";
        })
        .Key(SDLK_UP)   // from the end of the last line to the end of the third
        .Do([&] { EXPECT_EQ(edit()->Caret(), 11u); })
        .Key(SDLK_UP)   // the second line is shorter: its end
        .Do([&] { EXPECT_EQ(edit()->Caret(), 6u); })
        .Key(SDLK_UP)   // one letter across on the first line
        .Wait(30)
        .Do([&] {
            EXPECT_EQ(edit()->Caret(), 1u);
            EXPECT_EQ(edit()->FirstLine(), 0);
        })
        .Key(SDLK_UP)   // nothing above the first line
        .Do([&] { EXPECT_EQ(edit()->Caret(), 1u); })
        .Key(SDLK_DOWN)
        .Key(SDLK_DOWN)
        .Do([&] { EXPECT_EQ(edit()->Caret(), 8u); })
        .ClickAt(23, 22 + 16 + 8)   // the start of the second row in view
        .Do([&] {
            EXPECT_EQ(edit()->Caret(), edit()->FirstLine() == 0 ? 5u : 7u);
            dialog.EndDialog(0);
        });
    dialog.RunModal();
}

TEST_F(ToolkitTest, ADialogWithAnUnknownClassDoesNotOpen)
{
    RecordingDialog dialog({{1, "NoSuchClass", "", 0, 0, 10, 10, 0}});
    EXPECT_EQ(dialog.RunModal(), -1);
    ui::SetScreenSurface(nullptr);
    RecordingDialog noScreen({});
    EXPECT_EQ(noScreen.RunModal(), -1) << "nothing to draw on";
}

TEST_F(ToolkitTest, SkinMessageBoxFormatsItsArgument)
{
    plat::UseHeadlessMessageBoxes(false);
    RegisterString(59990, "Cannot read %1 today.");
    std::string shown;
    UiDriver d;
    d.Until([&] { return ui::Dialog::Active() != nullptr; }, 500, "the box")
        .Do([&] {
            // Drawn in the skin: green text on black inside the box.
            int green = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) green += (screen.Pixel(x, y) >> 8 & 0xFF) > 200;
            EXPECT_GT(green, 50);
        })
        .Click(ui::IDOK);
    EXPECT_EQ(ui::SkinMessageBoxId(59990, "maps\\one.bfd"), ui::IDOK);
    plat::UseHeadlessMessageBoxes(true);
    // Headless boxes take the formatted text into the log instead.
    ui::SkinMessageBoxId(59990, "x.pcx");
    EXPECT_TRUE(LogHas("Cannot read x.pcx today."));
}

// The game's question boxes show inside its window: the buttons of the box
// type, Enter for the first, Escape for the type's escape button; while the
// box waits, an uncovered window is shown again.
TEST_F(ToolkitTest, MessageBoxesShowInTheWindowWithTheirButtons)
{
    plat::UseHeadlessMessageBoxes(false);
    ui::InstallSkinMessageBoxes();
    // What was on the screen comes back when a box closes.
    plat::Rect whole{0, 0, 640, 480};
    screen.Surface()->ColorFill(&whole, 0x001F);
    const struct {
        unsigned type;
        std::function<void(UiDriver&)> answer;
        int expected;
    } cases[] = {
        {plat::MB_YESNO, [](UiDriver& d) { d.Click(plat::IDNO); }, plat::IDNO},
        {plat::MB_YESNO, [](UiDriver& d) { d.Click(plat::IDYES); }, plat::IDYES},
        {plat::MB_YESNO, [](UiDriver& d) { d.Key(SDLK_RETURN); }, plat::IDYES},
        {plat::MB_YESNO, [](UiDriver& d) { d.Key(SDLK_ESCAPE); }, plat::IDNO},
        {plat::MB_OKCANCEL, [](UiDriver& d) { d.Key(SDLK_ESCAPE); }, plat::IDCANCEL},
        {plat::MB_ABORTRETRYIGNORE, [](UiDriver& d) { d.Click(plat::IDIGNORE); }, plat::IDIGNORE},
        {plat::MB_YESNOCANCEL, [](UiDriver& d) { d.Click(plat::IDCANCEL); }, plat::IDCANCEL},
    };
    for (const auto& c : cases) {
        UiDriver d;
        d.Until([&] { return ui::Dialog::Active() != nullptr; }, 500, "the box");
        c.answer(d);
        EXPECT_EQ(plat::MessageBox("Leave the battle?", "Grimvast", c.type), c.expected) << c.type;
        EXPECT_EQ(ui::Dialog::Active(), nullptr);
        EXPECT_EQ(screen.Pixel(320, 240), 0x0000FFu) << "the picture under the box";
    }

    int presentsBefore = 0, presentsAfterExpose = -1;
    {
        UiDriver d;
        d.Until([&] { return ui::Dialog::Active() != nullptr; }, 500, "the box")
            .Wait(100)
            .Do([&] {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.event = SDL_WINDOWEVENT_EXPOSED;
                presentsBefore = plat::Display::Current()->PresentCount();
                plat::PostAppEvent(e);
            })
            .Do([&] { presentsAfterExpose = plat::Display::Current()->PresentCount() - presentsBefore; })
            .Click(plat::IDOK);
        EXPECT_EQ(plat::MessageBox("Saved.", "Grimvast", plat::MB_OK), plat::IDOK);
    }
    EXPECT_GE(presentsAfterExpose, 1) << "the waiting box's loop shows an uncovered window again";
    EXPECT_TRUE(LogHas("Leave the battle?"));

    // A line wider than the screen is broken into several inside the box.
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "unreadable ";
    plat::Rect longBox{};
    {
        UiDriver d;
        d.Until([&] { return ui::Dialog::Active() != nullptr; }, 500, "the box")
            .Do([&] { longBox = ui::Dialog::Active()->WindowRect(); })
            .Click(plat::IDOK);
        plat::MessageBox(longText, "Grimvast", plat::MB_OK);
    }
    EXPECT_GE(longBox.left, 0);
    EXPECT_LE(longBox.right, 640);
    EXPECT_GE(longBox.Height(), 3 * 18 + 60) << "three lines or more";

    // Headless boxes never reach the window.
    plat::UseHeadlessMessageBoxes(true);
    EXPECT_EQ(plat::MessageBox("Quit?", "Grimvast", plat::MB_YESNO), plat::IDYES);
    EXPECT_EQ(ui::Dialog::Active(), nullptr);
    plat::SetMessageBoxPresenter(nullptr);
}

// A one-line edit too narrow for its text shows the text's beginning while
// another control has the focus, and the part with the caret (its end)
// while it has the focus.
TEST_F(ToolkitTest, ANarrowEditShowsItsBeginningUnlessFocused)
{
    RecordingDialog dialog({{10, "Edit", "", 10, 10, 40, 12, ui::kTabStop},
                            {11, "Edit", "", 10, 40, 40, 12, ui::kTabStop},
                            {12, "Button", "other", 100, 100, 40, 12, ui::kTabStop}});
    // The first ten pixel columns of an edit's text, every row inside its frame.
    const auto start = [&](int id) {
        const plat::Rect r = dialog.Item(id)->WindowRect();
        std::vector<uint32_t> pixels;
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.left + 3; x < r.left + 13; ++x) pixels.push_back(screen.Pixel(x, y));
        return pixels;
    };
    bool sameUnfocused = false, sameFocused = true;
    UiDriver d;
    d.Do([&] {
         dialog.Item(10)->SetText("The Pale Abbot of the Northern Wastes");
         dialog.Item(11)->SetText("The");
         dialog.SetFocus(dialog.Item(12));
         ui::RepaintStack(true);
         sameUnfocused = start(10) == start(11);
         dialog.SetFocus(dialog.Item(10));
         ui::RepaintStack(true);
         sameFocused = start(10) == start(11);
         dialog.EndDialog(0);
     });
    dialog.RunModal();
    EXPECT_TRUE(sameUnfocused) << "the first letters show";
    EXPECT_FALSE(sameFocused) << "with the focus the end, where the caret is, shows";
}

}  // namespace
