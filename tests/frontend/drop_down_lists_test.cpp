// Every dialog that has a drop-down list, walked on the real screens: each
// list opened by a click shows on top of every control it overlaps (its
// pixels are the ones it has with every other control hidden), and Enter
// closes the open list without ending the dialog.  With real pointer events
// the open list owns the mouse over every kind of control lying under it:
// the row under the pointer is highlighted and a click picks it, and the
// control under the row gets neither the pointer nor the click.
#include "setup_fixture.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "campaign/campaign_dialogs.h"
#include "campaign/tech_shop.h"
#include "frontend/design_screens.h"
#include "frontend/editor_dialogs.h"
#include "frontend/settings_screens.h"
#include "shell/options.h"
#include "shell/screens.h"

namespace {

// Controls that note the pointer input they get, so that a test sees
// whether anything under an open list was reached.
std::vector<const ui::Window*> g_reached;

template <class Base>
class Spied : public Base {
public:
    using Base::Base;
    void OnMouseMove(int x, int y) override
    {
        g_reached.push_back(this);
        Base::OnMouseMove(x, y);
    }
    void OnLButtonDown(int x, int y, bool doubleClick) override
    {
        g_reached.push_back(this);
        Base::OnLButtonDown(x, y, doubleClick);
    }
    void OnLButtonUp(int x, int y) override
    {
        g_reached.push_back(this);
        Base::OnLButtonUp(x, y);
    }
};

template <class T>
void Spy(const char* className)
{
    ui::RegisterWindowClass(className, [](ui::Dialog* d, const ui::ControlTemplate& t) -> std::unique_ptr<ui::Window> {
        return std::make_unique<Spied<T>>(d, t);
    });
}

void SpyOnEveryControl()
{
    Spy<ui::ButtonControl>("Button");
    Spy<ui::EditControl>("Edit");
    Spy<ui::ListBoxControl>("ListBox");
    Spy<ui::ComboBoxControl>("ComboBox");
    Spy<ui::SliderControl>("Slider");
    Spy<FancyButton>("FancyButton");
    Spy<CColorListBox>("ColorListBox");
    Spy<CColorComboBox>("ColorComboBox");
}

void RestoreControls()
{
    ui::RegisterStandardClasses();
    RegisterFancyButtonClass();
    ui::UnregisterWindowClass("ColorListBox");
    ui::UnregisterWindowClass("ColorComboBox");
    RegisterColourClasses();
}

// The kind of a control for the report: its class, and for a "Button" what
// it is.
std::string Kind(const ui::Window& w)
{
    if (w.ClassName() != "Button") return w.ClassName();
    return w.Style() & ui::kCheckBox ? "check box" : w.Style() & ui::kRadio ? "radio button" : "push button";
}

SDL_Event MouseButton(uint32_t type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event KeyDown(SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

// A dialog is up, and a skinned screen has finished its opening.
bool ScreenOpen()
{
    ui::Dialog* active = ui::Dialog::Active();
    auto* skinned = dynamic_cast<CSkinDialog*>(active);
    return active && (!skinned || skinned->Skin().m_finished == 1);
}

bool Overlap(const plat::Rect& a, const plat::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class DropDownListsTest : public SetupFixture {
protected:
    DropDownListsTest()
    {
        g_options.m_fastUI = 1;
        // The callsign list offers the roster's protected names.
        CPlayer known;
        known.SetName("Tester");
        known.flags |= kPlayerProtected;
        g_playerRoster.Add(known);
        RegisterCampaignScreens();
    }

    std::vector<uint32_t> Pixels(const plat::Rect& r) const
    {
        std::vector<uint32_t> out;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, 480); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, 640); ++x) out.push_back(screen.Pixel(x, y));
        return out;
    }

    // Opens each drop-down list of the innermost dialog with a click on its
    // arrow and compares the open list with the same list drawn alone.
    void CheckLists(const std::string& where)
    {
        ui::Dialog* d = ui::Dialog::Active();
        ASSERT_NE(d, nullptr) << where;
        // Panels a screen keeps closed (the campaign's settings until a new
        // campaign is chosen) are opened, so that their lists show.
        if (auto* skinned = dynamic_cast<CSkinDialog*>(d))
            for (int i = 0; i < skinned->Skin().m_itemCount; ++i) skinned->Skin().ReleaseButton(i);
        for (const auto& child : d->Children()) {
            auto* combo = dynamic_cast<ui::ComboBoxControl*>(child.get());
            if (!combo || !combo->IsVisible() || !combo->IsEnabled() || combo->Count() == 0) continue;
            const std::string what = where + " list " + std::to_string(combo->Id());
            const plat::Rect box = combo->WindowRect();
            const int x = box.right - 5, y = (box.top + box.bottom) / 2;
            d->HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, x, y));
            d->HandleEvent(MouseButton(SDL_MOUSEBUTTONUP, x, y));
            ASSERT_TRUE(combo->Dropped()) << what;
            const plat::Rect list = combo->DropRect();
            ui::RepaintStack(true);
            const std::vector<uint32_t> shown = Pixels(list);

            std::vector<ui::Window*> hidden;
            std::vector<int> covered;
            for (const auto& other : d->Children()) {
                if (other.get() == combo || !other->IsVisible()) continue;
                if (Overlap(other->WindowRect(), list)) covered.push_back(other->Id());
                hidden.push_back(other.get());
                other->Show(false);
            }
            ui::RepaintStack(true);
            const std::vector<uint32_t> alone = Pixels(list);
            for (ui::Window* w : hidden) w->Show(true);
            ui::RepaintStack(true);
            overlapped += int(covered.size());
            if (shown != alone) {
                std::ostringstream ids;
                for (int id : covered) ids << ' ' << id;
                ADD_FAILURE() << what << ": the open list is not on top of the controls it overlaps:" << ids.str();
            }

            d->HandleEvent(KeyDown(SDLK_RETURN));
            EXPECT_FALSE(combo->Dropped()) << what << ": Enter closes the list";
            EXPECT_FALSE(d->IsEnding()) << what << ": Enter in an open list does not end the dialog";
            checked.insert(d->Template().id);
        }
    }

    std::set<int> checked;   // template ids of the dialogs whose lists were opened
    int overlapped = 0;

    // A row of an open list to click and the control lying under it.
    struct Target {
        int combo;
        int slot;   // row of the open list, counted from its first row shown
        int x;
        int under;
        std::string kind;
    };

    // For each list of the innermost dialog and each kind of control that
    // lies under its rows, a point of a row over such a control.
    std::vector<Target> Targets(ui::Dialog* d)
    {
        if (auto* skinned = dynamic_cast<CSkinDialog*>(d))
            for (int i = 0; i < skinned->Skin().m_itemCount; ++i) skinned->Skin().ReleaseButton(i);
        std::vector<Target> targets;
        for (const auto& child : d->Children()) {
            auto* combo = dynamic_cast<ui::ComboBoxControl*>(child.get());
            if (!combo || !combo->IsVisible() || !combo->IsEnabled() || combo->Count() == 0) continue;
            const plat::Rect list = combo->DropRect();
            const int right = combo->HasScrollBar() ? list.right - ui::ScrollBar::kWidth : list.right - 1;
            std::set<std::string> kinds;
            for (int slot = 0; slot < std::min(combo->Count(), ui::ComboBoxControl::kVisibleItems); ++slot) {
                const int y = list.top + 1 + slot * ui::ComboBoxControl::kRowHeight + ui::ComboBoxControl::kRowHeight / 2;
                for (int x = list.left + 2; x < right - 1; x += 6) {
                    // The control the pointer would reach there without the list.
                    const ui::Window* under = nullptr;
                    for (auto it = d->Children().rbegin(); it != d->Children().rend() && !under; ++it) {
                        const ui::Window* w = it->get();
                        const plat::Rect r = w->WindowRect();
                        if (w != combo && w->IsVisible() && w->IsEnabled() && !w->TransparentToMouse() &&
                            x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                            under = w;
                    }
                    if (under && kinds.insert(Kind(*under)).second)
                        targets.push_back({combo->Id(), slot, x, under->Id(), Kind(*under)});
                }
            }
        }
        return targets;
    }

    // Opens the list, points at the row over the control, checks that the
    // row is highlighted, clicks it and checks that it was picked and that
    // nothing else was reached; `what` names the case.
    void ClickEntry(UiDriver& driver, ui::Dialog* d, const Target& t, const std::string& what)
    {
        auto combo = [d, t] {
            return ui::Dialog::Active() == d ? dynamic_cast<ui::ComboBoxControl*>(d->Item(t.combo)) : nullptr;
        };
        auto row = std::make_shared<int>(-1);
        auto rowY = std::make_shared<int>(0);
        driver
            .Do([=, this] {
                ASSERT_TRUE(combo() && combo()->IsVisible() && combo()->IsEnabled()) << what;
                const plat::Rect box = combo()->WindowRect();
                const int x = box.right - 5, y = (box.top + box.bottom) / 2;
                PostClick(x, y);
            })
            .Wait(30)
            .Do([=] {
                ASSERT_TRUE(combo() && combo()->Dropped()) << what;
                *row = combo()->TopIndex() + t.slot;
                const plat::Rect r = combo()->RowRect(*row);
                *rowY = (r.top + r.bottom) / 2;
                g_reached.clear();
                PostMouse(SDL_MOUSEMOTION, t.x, *rowY);
            })
            .Wait(30)
            .Do([=, this] {
                if (!combo() || *row < 0) return;
                EXPECT_EQ(combo()->HotIndex(), *row) << what << ": the row under the pointer is not highlighted";
                if (!(combo()->Style() & ui::kOwnerDraw)) {
                    const uint32_t lit = screen.Pixel(combo()->RowRect(*row).left + 1, *rowY);
                    EXPECT_TRUE((lit & 0xFF00FFu) == 0 && (lit >> 8 & 0xFF) >= 60 && (lit >> 8 & 0xFF) <= 68)
                        << what << ": the row under the pointer is drawn " << std::hex << lit;
                }
                PostMouse(SDL_MOUSEBUTTONDOWN, t.x, *rowY);
                PostMouse(SDL_MOUSEBUTTONUP, t.x, *rowY);
            })
            .Wait(30)
            .Do([=] {
                if (*row < 0) return;
                EXPECT_EQ(ui::Dialog::Active(), d) << what << ": the click opened or closed a dialog";
                EXPECT_FALSE(d->IsEnding()) << what << ": the click ended the dialog";
                if (ui::Dialog::Active() != d || d->IsEnding()) return;
                ASSERT_TRUE(combo()) << what;
                EXPECT_FALSE(combo()->Dropped()) << what;
                EXPECT_EQ(combo()->GetCurSel(), *row) << what << ": the entry was not picked";
                for (const ui::Window* w : g_reached)
                    if (w != combo()) ADD_FAILURE() << what << ": control " << w->Id() << " took the pointer";
            });
    }
};

TEST_F(DropDownListsTest, AnOpenListLiesOverEveryControlAndEnterOnlyClosesIt)
{
    // Every screen of the registry.
    for (const std::string& name : Screens().Names()) {
        if (name == screen::kMovieDialog) continue;
        UiDriver d;
        d.m_graceMs = 200;
        d.Until(ScreenOpen, 20000, name)
            .Do([&] { CheckLists(name); })
            .Do([] {
                for (ui::Dialog* open : ui::Dialog::Stack()) open->EndDialog(ui::IDCANCEL);
            });
        Screens().Run(name);
    }
    // The editor's dialogs, which no screen opens.
    EditorBattlefield(2);
    CNewBattlefieldDialog fresh;
    CScenarioDialog scenario;
    CPlayersDialog players;
    for (ui::Dialog* dialog : std::initializer_list<ui::Dialog*>{&fresh, &scenario, &players}) {
        const std::string name = "template " + std::to_string(dialog->Template().id);
        UiDriver d;
        d.Until([] { return ui::Dialog::Active() != nullptr; }, 2000, name)
            .Do([&] { CheckLists(name); })
            .Do([&] { dialog->EndDialog(ui::IDCANCEL); });
        dialog->RunModal();
    }

    EXPECT_EQ(checked, (std::set<int>{kCallsignTemplate, kVehicleDesignTemplate, kWarriorDesignTemplate,
                                      kCampaignSetupTemplate, kBuyTechTemplate, kNewBattlefieldTemplate,
                                      kScenarioTemplate, kPlayersTemplate}));
    EXPECT_GE(overlapped, 10) << "the lists were opened over other controls";
}

// With real pointer events, every list of every dialog is opened and the
// entry lying over each kind of control under it is clicked: the editor's
// scenario dialog's "players" list over "abort" among them.
TEST_F(DropDownListsTest, AClickOnAnEntryOverAnotherControlPicksTheEntryAndNothingElse)
{
    SpyOnEveryControl();
    std::set<std::string> cases;
    auto walk = [&](const std::string& name, const std::function<void()>& run) {
        UiDriver d;
        d.m_graceMs = 500;
        d.Until(ScreenOpen, 20000, name)
            .Do([&, name] {
                ui::Dialog* dialog = ui::Dialog::Active();
                for (const Target& t : Targets(dialog)) {
                    const std::string what = name + " list " + std::to_string(t.combo) + " row " +
                                             std::to_string(t.slot) + " over " + t.kind + " " + std::to_string(t.under);
                    cases.insert(name + ": " + std::to_string(t.combo) + " over " + t.kind);
                    ClickEntry(d, dialog, t, what);
                }
                d.Do([] {
                    for (ui::Dialog* open : ui::Dialog::Stack()) open->EndDialog(ui::IDCANCEL);
                });
            });
        run();
    };
    for (const std::string& name : Screens().Names()) {
        if (name == screen::kMovieDialog) continue;
        walk(name, [&] { Screens().Run(name); });
    }
    EditorBattlefield(2);
    CNewBattlefieldDialog fresh;
    CScenarioDialog scenario;
    CPlayersDialog players;
    for (ui::Dialog* dialog : std::initializer_list<ui::Dialog*>{&fresh, &scenario, &players})
        walk("template " + std::to_string(dialog->Template().id), [dialog] { dialog->RunModal(); });
    RestoreControls();

    std::ostringstream all;
    for (const std::string& c : cases) all << "\n  " << c;
    EXPECT_TRUE(cases.count("template " + std::to_string(kScenarioTemplate) + ": " + std::to_string(kScMaxPlayers) +
                            " over FancyButton"))
        << all.str();
    EXPECT_GE(cases.size(), 10u) << all.str();
    std::printf("lists clicked over other controls:%s\n", all.str().c_str());
}

}  // namespace
