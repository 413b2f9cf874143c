// Every dialog that has a drop-down list, walked on the real screens: each
// list opened by a click shows on top of every control it overlaps (its
// pixels are the ones it has with every other control hidden), and Enter
// closes the open list without ending the dialog.
#include "setup_fixture.h"

#include <SDL.h>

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
};

TEST_F(DropDownListsTest, AnOpenListLiesOverEveryControlAndEnterOnlyClosesIt)
{
    // Every screen of the registry.
    for (const std::string& name : Screens().Names()) {
        if (name == screen::kMovieDialog) continue;
        UiDriver d;
        d.m_graceMs = 200;
        d.Until(
             [] {
                 ui::Dialog* active = ui::Dialog::Active();
                 auto* skinned = dynamic_cast<CSkinDialog*>(active);
                 return active && (!skinned || skinned->Skin().m_finished == 1);
             },
             20000, name)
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

}  // namespace
