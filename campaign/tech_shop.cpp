/*
 * Sells module types to the local player through a list and a detail pane. Free functions decide
 * what is offered, what it costs and how a purchase changes the player's credits and technology
 * bits; the dialog only drives them. A highlighted line takes effect through Select, which keeps
 * its type id in m_selected for Buy and has Show fill the pane. FillList rebuilds the list from
 * the player's current bits, so the dialog stores no ownership of its own. A timer started at the
 * first paint holds back the first highlight and the clip until the skin has finished.
 */
#include "campaign/tech_shop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "frontend/design_screens.h"
#include "modules/module_catalog.h"

namespace {

const StringTableEntries kStrings{
    {kStrWarriorEquipment, "warrior equipment"},
};

// Both ends are inclusive. The index is the category number, so this table and kCategoryNames must
// stay in the same order.
constexpr TechBand kBands[kTechCategories] = {{1, 32}, {100, 149}, {200, 215}, {400, 444}};
constexpr unsigned kCategoryNames[kTechCategories] = {kStrClassChassis, kStrClassWeapon, kStrClassEquipment,
                                                      kStrWarriorEquipment};
constexpr int kListItemHeight = 13;
constexpr int kBoughtSound = 0;
constexpr int kRefusedSound = 13;

void PlaySound(int id)
{
    PlaySkinSound(id, 0, CSoundManager::kDefault, CSoundManager::kDefault, CSoundManager::kDefault);
}

// One bit per type id, eight to a byte: id 100 is bit 4 of byte 12.
bool Owns(const CPlayer& p, int n) { return (p.technology[n >> 3] >> (n & 7) & 1) != 0; }

std::string UpToReturn(const std::string& text) { return text.substr(0, text.find('\r')); }

}  // namespace

ui::DialogTemplate BuyTechTemplate()
{
    ui::DialogTemplate t;
    t.id = kBuyTechTemplate;
    t.caption = "Technology";
    t.width = 320;
    t.height = 242;
    // The texts "avail credits", "cost" and "tribe" only stand in until OnInitDialog fills them
    // through ShowCredits and Show.
    t.controls = {
        {kTsPanelLeft, "Static", "", 4, 40, 154, 108, 0},
        {kTsPanelRight, "Static", "", 162, 40, 154, 108, 0},
        {kTsPanelExit, "Static", "", 258, 152, 52, 12, 0},
        {kTsTechLabel, "Static", "tech:", 12, 47, 30, 9, 0},
        {kTsCategory, "ComboBox", "", 44, 46, 106, 10, ui::kTabStop},
        {kTsList, "ListBox", "", 12, 59, 138, 60, ui::kTabStop},
        {kTsCreditsLabel, "Static", "credits:", 12, 124, 40, 9, 0},
        {kTsCredits, "Static", "avail credits", 52, 124, 50, 9, 0},
        ui::FancyButtonTemplate(kTsBuy, "^buy tech", 100, 134, 50),
        {kTsMovie, "Static", "place movie here", 169, 47, 86, 56, 0},
        {kTsCost, "Static", "cost", 258, 48, 54, 9, 0},
        {kTsTribe, "Static", "tribe", 258, 60, 54, 9, 0},
        {kTsDescription, "Edit", "", 169, 106, 140, 38, ui::kMultiLine | ui::kReadOnly},
        ui::FancyButtonTemplate(kTsExit, "@exit", 264, 153, 40),
    };
    return t;
}

// The factor applies to the whole price, not to the part above a limit: 999 gives 14985, 1000
// gives 5000 and 10000 gives 30000. Working in 64 bits keeps the absolute value of the smallest
// int and the product from overflowing; the result is capped at INT32_MAX.
int ShopPrice(int price)
{
    const int64_t p = std::abs(static_cast<int64_t>(price));
    const int64_t factor = p <= 999 ? 15 : p <= 9999 ? 5 : 3;
    return static_cast<int>(std::min<int64_t>(p * factor, INT32_MAX));
}

int TechnologyPrice(int n) { return ShopPrice(g_moduleCatalog.Prototype(n).GetPrice()); }

TechBand TechnologyBand(int category) { return kBands[std::clamp(category, 0, kTechCategories - 1)]; }

std::vector<int> OfferedTechnologies(const CPlayer& player, int category, int faction)
{
    std::vector<int> offered;
    const TechBand band = TechnologyBand(category);
    for (int n = band.first; n <= band.last; ++n) {
        const CModule& prototype = g_moduleCatalog.Prototype(n);
        if (prototype.id != n || g_moduleCatalog.Entry(n).name.empty() || Owns(player, n)) continue;
        const int clan = prototype.GetClan();
        // Clan 0 is open to every faction. The price is tested with its sign, so a negative one is
        // left out here although ShopPrice would accept it.
        if ((clan != 0 && clan != faction) || prototype.GetPrice() < 1) continue;
        offered.push_back(n);
    }
    return offered;
}

bool BuyTechnology(CPlayer& player, int n)
{
    // Nothing chosen: nothing to buy.
    const int price = n > 0 && n < CModuleCatalog::kLocatedIds ? TechnologyPrice(n) : 0;
    // The range test above comes before the price lookup, so an id out of range never reaches the
    // catalogue. Ownership and tribe are not checked here; the dialog passes only ids taken from
    // its filtered list, or 0.
    if (n <= 0 || n >= CModuleCatalog::kLocatedIds || player.credits < price) {
        PlaySound(kRefusedSound);
        return false;
    }
    player.credits = std::clamp(player.credits - price, 0, 999999);
    player.technology[n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
    PlaySound(kBoughtSound);
    return true;
}

// ---- the dialog -----------------------------------------------------------------------

CBuyTechDialog::CBuyTechDialog() : CSkinDialog(BuyTechTemplate()) {}

void CBuyTechDialog::DeclareItems()
{
    m_skin.AddButton(Item(kTsPanelLeft), "pd25ltb", 9, 9);
    m_skin.AddButton(Item(kTsPanelRight), "pd25rtb", 9, 9);
    m_skin.AddButton(Item(kTsPanelExit), "pd11bsb", 11, 11);
}

bool CBuyTechDialog::OnInitDialog()
{
    m_selected = 0;
    m_listStarted = false;
    CSkinDialog::OnInitDialog();
    if (auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kTsList))) list->SetItemHeight(kListItemHeight);
    m_faction = GetPlayer(g_localPlayer).faction;
    if (auto* combo = dynamic_cast<ui::ComboBoxControl*>(Item(kTsCategory))) {
        combo->ResetContent();
        for (int i = 0; i < kTechCategories; ++i) combo->AddString(ResourceString(kCategoryNames[i]), uint32_t(i));
        combo->SetCurSel(m_category);
    }
    // The clip plays over the pane's place; its caption is only for the layout.
    if (ui::Window* w = Item(kTsMovie)) w->SetText({});
    FillList(-1);
    ShowCredits();
    return true;
}

void CBuyTechDialog::OnFirstPaint()
{
    CSkinDialog::OnFirstPaint();
    SetTimer(kTsTimer, kTsTimerMs);
}

void CBuyTechDialog::OnDestroy()
{
    // The timer goes first, because a tick that finds the clip closed would call Show and could
    // open it again.
    KillTimer(kTsTimer);
    m_movie.Close();
    CSkinDialog::OnDestroy();
}

void CBuyTechDialog::OnTimer(int id)
{
    if (id != kTsTimer || !m_skin.m_finished) return;
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kTsList));
    // The first tick after the skin has finished highlights the top line; later ticks start the
    // clip whenever none is open, which covers a selection made too early for Show to play it.
    if (!m_listStarted) {
        m_listStarted = true;
        if (list && list->Count() > 0) {
            list->SetCurSel(0);
            Select();
        }
        return;
    }
    if (!m_movie.IsOpen()) Show(m_selected);
}

void CBuyTechDialog::OnClipDone(int code, int device)
{
    // The pane's own clip also notifies this window; its messages are kept from the base class,
    // which gets those of other devices.
    if (device == m_movie.Device()) return;
    CSkinDialog::OnClipDone(code, device);
}

void CBuyTechDialog::FillList(int line)
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kTsList));
    if (!list) return;
    list->ResetContent();
    for (int n : OfferedTechnologies(GetPlayer(g_localPlayer), m_category, m_faction))
        list->AddString(UpToReturn(g_moduleCatalog.Entry(n).name), uint32_t(n));
    if (line >= 0 && line < list->Count()) list->SetCurSel(line);
    // What the pane shows and "buy tech" buys is the highlighted line, or
    // nothing when no line is highlighted.
    Select();
}

void CBuyTechDialog::ShowCredits()
{
    if (ui::Window* w = Item(kTsCredits)) w->SetText(std::to_string(GetPlayer(g_localPlayer).credits / 10));
}

void CBuyTechDialog::Show(int n)
{
    const bool present = n > 0 && n < CModuleCatalog::kLocatedIds;
    if (ui::Window* w = Item(kTsDescription)) w->SetText(present ? g_moduleCatalog.Entry(n).description : "");
    char cost[64];
    // The division drops the last digit, while BuyTechnology compares full amounts: a price of
    // 14985 is shown as 1498.
    std::snprintf(cost, sizeof cost, "%s: %d", ResourceString(kStrModuleCost).c_str(),
                  (present ? TechnologyPrice(n) : 0) / 10);
    if (ui::Window* w = Item(kTsCost)) w->SetText(cost);
    const int clan = present ? g_moduleCatalog.Prototype(n).GetClan() : 0;
    if (ui::Window* w = Item(kTsTribe))
        w->SetText(present && g_skinWorld.factionName ? g_skinWorld.factionName(clan) : std::string());
    if (!present || !m_skin.m_finished) {
        m_movie.Close();
        return;
    }
    CModuleInfo& entry = g_moduleCatalog.Entry(n);
    // Without the record of failed clips, the timer would try to open the same one again at every
    // tick.
    if (!entry.artFound || m_failedMovies.count(n)) {
        m_movie.Close();
        return;
    }
    if (!m_movie.Play(this, Item(kTsMovie), entry.GetArtPath(), kClipRepeat, kClipNotify, -1, -1))
        m_failedMovies.insert(n);
}

void CBuyTechDialog::Select()
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kTsList));
    const int sel = list ? list->GetCurSel() : -1;
    m_selected = sel >= 0 ? int(list->GetItemData(sel)) : 0;
    Show(m_selected);
}

void CBuyTechDialog::Buy()
{
    if (!BuyTechnology(GetPlayer(g_localPlayer), m_selected)) return;
    ShowCredits();
    // The bought type is now owned and drops out of the list. With no line highlighted m_selected
    // becomes 0, so pressing buy again is refused until another line is chosen.
    FillList(-1);
}

void CBuyTechDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kTsList:
        if (code == ui::kLbnSelChange) Select();
        break;
    case kTsCategory:
        if (code == ui::kCbnSelChange || code == ui::kCbnEditChange) {
            auto* combo = dynamic_cast<ui::ComboBoxControl*>(Item(kTsCategory));
            const int sel = combo ? combo->GetCurSel() : -1;
            if (sel >= 0) m_category = int(combo->GetItemData(sel));
            auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kTsList));
            FillList(list ? list->GetCurSel() : -1);
        }
        break;
    case kTsBuy: Buy(); break;
    case kTsExit: EndDialog(0); break;
    default: break;
    }
}
