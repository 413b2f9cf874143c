/*
 * Carries out one random campaign event on the battlefield loaded for the current zone and tells
 * the player about it in a dialog. OnInitDialog loads the zone through VisitZone and hands the
 * pending event to Apply, which sets down items, grants a technology or holds a unit offer in the
 * CampaignEvent. Closing runs Accept when the player agreed and then Finish; the order matters
 * because Finish drops the offer and saves the zone. What Accept takes from the zone's treasury is
 * also added to the paid amount, so a failed save can hand it back.
 */
#include "campaign/campaign_events.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "battlefield/map.h"
#include "campaign/campaign.h"
#include "campaign/campaign_dialogs.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "frontend/battle_setup.h"
#include "frontend/save_load.h"
#include "frontend/screen_skin.h"
#include "modules/module_catalog.h"
#include "shell/main_frame.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

// Entries 3, 8 and 9 are printf formats: 3 takes a number, a name and a number, 8 a name, 9 a name
// and a number. Changing a placeholder means changing the matching Format call in PickMercenaries,
// GrantTechnology or PickHero.
const StringTableEntries kStrings{
    {kStrEventFirst + 0,
     "News From The Front!!\r\n Your warriors have found a hidden cache of ammo in this zone, and have moved the crates "
     "to our basecamp. \r\nLock and load! "},
    {kStrEventFirst + 1,
     "News From The Front!!\r\n Your warriors have found some strange devices in this zone, some odd and peculiar "
     "weapons and equipment that will help you in your quest for domination! \r\nThese devices are located around "
     "your basecamp."},
    {kStrEventFirst + 2,
     "News From The Front!!\r\nYour warriors have found some crates of gold in this zone, and have moved them to your "
     "basecamp.\r\nCollect them to increase your credit base."},
    {kStrEventFirst + 3,
     "Reinforcements arrive!\r\nMercenaries offer to join your forces in this zone.\r\n%d %s will join for %d "
     "credits. Do you accept?"},
    {kStrEventFirst + 4,
     "WARNING!\r\nTerrorists have placed mines around your basecamp in this zone. Be cautious! Death awaits at every "
     "step!"},
    {kStrEventFirst + 5,
     "News From The Front!!\r\nYour warriors have found some power packs in this zone, and have moved them to your "
     "basecamp!"},
    {kStrEventFirst + 6,
     "News From The Front!!\r\nYour warriors have found some warrior equipment crates in this zone, and have moved "
     "them to your basecamp!"},
    {kStrEventFirst + 7,
     "News From The Front!!\r\nYour warriors have found some vehicle equipment crates in this zone, and have moved "
     "them to your basecamp!"},
    {kStrEventFirst + 8,
     "News From The Front!!\r\nYour warriors have discovered the technology necessary to manufacture this item: %s."},
    {kStrEventFirst + 9,
     "Help is Here!!\r\nA hero has appeared in this zone and offers to join your forces.\r\n%s will join for %d "
     "credits. Do you accept?"},
    {kStrEventFirst + 10,
     "News From The Front!!\r\nYour warriors have found some first aid kits in this zone, and have moved them to your "
     "basecamp! Now heal those warriors!"},
    {kStrEventFirst + 11,
     "News From The Front!!\r\nYour warriors have found some repair kits in this zone, and have moved them to your "
     "basecamp!\r\nNow get those damaged vehicles repaired!"},
};

constexpr int kMineFirst = 37;
constexpr int kCellDraws = 11;
// Bounds the search in GrantTechnology, which would otherwise spin once the side owns everything
// it may have.
constexpr int kTechnologyDraws = 249;
// Caps a paid offer and also stands in for the division when a design costs nothing.
constexpr int kMostMercenaries = 12;
constexpr int kImmobile = 255;

// The crates of each event: count = base + rand(span - difficulty), item.
struct Crates {
    // The span shrinks by the difficulty, so it has to stay above the highest difficulty for the
    // draw to keep a range.
    int event, base, span;
    // The character's code is the item number passed to SetItem: '7' is 55.
    char item;
};
// Events missing from this table are handled by the switch in Apply. Gold at difficulty 2 gives 4
// + RandomInt(10), so 4 to 13 crates.
constexpr Crates kCrates[] = {
    {kEventAmmo, 2, 12, '7'},       {kEventDevices, 3, 10, '6'},          {kEventGold, 4, 12, '3'},
    {kEventPowerPacks, 2, 10, '+'}, {kEventWarriorEquipment, 1, 10, '5'}, {kEventVehicleEquipment, 1, 10, '1'},
    {kEventFirstAid, 2, 10, '2'},   {kEventRepairKits, 2, 10, '4'},
};

// Arguments are passed on unchecked, so their number and types must fit the table's text; names go
// in as c_str().
std::string Format(unsigned id, auto... args)
{
    const std::string format = ResourceString(id);
    // A call without a buffer returns the length the text will need.
    const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
    // A formatting error returns a negative length, which becomes an empty string here.
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, format.c_str(), args...);
    return out;
}

// Technology n is bit n & 7 of byte n >> 3: number 203 is bit 3 of byte 25. The highest number
// GrantTechnology draws, 444, lies in byte 55.
bool HasTechnology(const CPlayer& p, int n) { return (p.technology[n >> 3] >> (n & 7) & 1) != 0; }
void SetTechnology(CPlayer& p, int n) { p.technology[n >> 3] |= static_cast<uint8_t>(1u << (n & 7)); }

// A module type the catalogue holds (a class is registered for it).
bool CataloguePresent(int n) { return g_moduleCatalog.Prototype(n).id == n && !g_moduleCatalog.Entry(n).name.empty(); }

// The design files directly under "\Units\", in the order the search
// returns them, by name without extension.
std::vector<std::string> DesignNames() { return SaveNamesMatching(FrontEndDataDir() + "\\Units\\*.UN?"); }

}  // namespace

// The sign is dropped so that a design with a negative cost is compared with the treasury, and
// charged in Accept, as a positive price.
int OfferPrice(const CUnit& unit) { return std::abs(unit.GetCost()); }

// Laid out at 225 x 160 and enlarged to 450 x 320 by OnInitDialog. The picture name and the empty
// text are placeholders replaced there too.
ui::DialogTemplate CampaignEventTemplate()
{
    ui::DialogTemplate t;
    t.id = kCampaignEventTemplate;
    t.caption = "Campaign event";
    t.width = 225;
    t.height = 160;
    t.controls = {
        {kEvFrame, "PixButton", "Pod_LRG", 0, 0, 225, 160, 0},
        {kEvPicture, "PixButton", "CM_EVENT00", 6, 6, 100, 70, 0},
        {kEvText, "Edit", "", 112, 6, 107, 128, ui::kMultiLine | ui::kReadOnly},
        ui::FancyButtonTemplate(kEvAccept, "@accept", 112, 142, 50),
        ui::FancyButtonTemplate(kEvExit, "@exit", 169, 142, 50),
    };
    return t;
}

// ---- the event ------------------------------------------------------------------------

CampaignEvent::CampaignEvent() = default;
// Defined here, where CUnit is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete the offer.
CampaignEvent::~CampaignEvent() = default;

void CampaignEvent::PlaceItems(int items, int item, bool mines, int difficulty)
{
    const CPlayer& local = GetPlayer(g_localPlayer);
    // Shifting by 5 divides by 32 and turns the base's position into a map cell.
    const int bx = local.base_x >> 5, by = local.base_y >> 5;
    // Kept at zero or more so that the clamps below have a valid range even on a map without a
    // size.
    const int maxX = std::max(0, g_map.GetWidth() - 1), maxY = std::max(0, g_map.GetHeight() - 1);
    for (int n = 0; n < items; ++n) {
        int x = 0, y = 0;
        for (int draw = 0; draw < kCellDraws; ++draw) {
            // The draw covers -8 to 8 cells around the base; near the map's border the clamp
            // gathers the outlying results on the edge cells.
            x = std::clamp(bx + RandomInt(17) - 8, 0, maxX);
            y = std::clamp(by + RandomInt(17) - 8, 0, maxY);
            // When no draw finds a walkable cell, the eleventh is used as it stands, so the item
            // is set down regardless.
            if (g_map.GetMoveCost(x, y, 0, 0) >= 1) break;
        }
        // Difficulty 4 gives codes 37 to 39, difficulty 0 or 1 only 37. Drawing the kind after the
        // cell keeps the generator's order.
        const int code = mines ? kMineFirst + RandomInt(difficulty / 2 + 1) : item;
        g_map.SetItem(x, y, code, 0);
        ++placed;
    }
}

void CampaignEvent::GrantTechnology(CCampaign& c)
{
    CPlayer& local = GetPlayer(g_localPlayer);
    int n = 0;
    for (int draw = 0; draw < kTechnologyDraws; ++draw) {
        // A band is chosen before the number, so bands are equally likely but numbers are not: one
        // draw hits a given number of 200 to 203 with chance 1 in 16, one of 1 to 32 with 1 in
        // 128.
        switch (RandomInt(4)) {
        case 0: n = 1 + RandomInt(32); break;
        case 1: n = 100 + RandomInt(50); break;
        case 2: n = 200 + RandomInt(4); break;
        default: n = 400 + RandomInt(45); break;
        }
        if (HasTechnology(local, n)) continue;
        const int clan = g_moduleCatalog.Prototype(n).GetClan();
        // Clan 0 marks a technology open to every side; another clan's is passed over and costs
        // one of the draws.
        if (clan != 0 && clan != local.faction) continue;
        if (CataloguePresent(n)) break;
    }
    SetTechnology(local, n);
    // The campaign's own record of the side keeps it too: every zone battle
    // starts from that record.
    if (c.localSide >= 0 && c.localSide < kCampaignSides) SetTechnology(c.sides[c.localSide], n);
    text = Format(kStrEventFirst + kEventTechnology, g_moduleCatalog.Entry(n).name.c_str());
    g_unitCatalog.Build();
}

bool CampaignEvent::PickMercenaries(CCampaign& c)
{
    const int treasury = c.zones[c.currentZone].treasury;
    std::unique_ptr<CUnit> candidate;
    std::string candidateName = "none";
    for (const std::string& file : DesignNames()) {
        // Once a design is held there is a one in five chance to stop before each further file. A
        // later match replaces the earlier one, so the last match reached is offered.
        if (candidate && RandomInt(5) == 0) break;
        std::unique_ptr<CUnit> unit(LoadUnitFromFile(file));
        if (!unit || IsUnitOfKind(unit.get(), UnitKind::Building) || unit->GetMoveMode() == kImmobile ||
            OfferPrice(*unit) > treasury)
            continue;
        candidate = std::move(unit);
        candidateName = file;
    }
    // Returning before the members are touched lets Apply fall back cleanly.
    if (!candidate) return false;
    price = OfferPrice(*candidate);
    // A design that costs nothing is offered as many times as the most.
    const int affordable = price > 0 ? std::min(treasury / price, kMostMercenaries) : kMostMercenaries;
    // The price never exceeds the treasury here, so at least one unit is affordable. A treasury of
    // 5000 and a price of 900 allow five, and the draw gives 1 to 5.
    count = 1 + RandomInt(affordable);
    offered = std::move(candidate);
    name = candidateName;
    // Credits are shown in tens: three units at 900 read as 270.
    text = Format(kStrEventFirst + kEventMercenaries, count, name.c_str(), count * price / 10);
    return true;
}

bool CampaignEvent::PickHero(CCampaign& c)
{
    const int treasury = c.zones[c.currentZone].treasury;
    // Without a valid local side the faction is 0, which leaves only heroes of clan 0.
    const int faction = c.localSide >= 0 && c.localSide < kCampaignSides ? c.sides[c.localSide].faction : 0;
    std::unique_ptr<CUnit> candidate;
    std::string candidateName;
    for (const std::string& file : DesignNames()) {
        // The walk stops sooner than for mercenaries, with an even chance before each file once a
        // hero is held.
        if (candidate && RandomInt(2) == 0) break;
        std::unique_ptr<CUnit> unit(LoadUnitFromFile(file));
        if (!unit || !unit->IsHero() || (unit->clan_id != 0 && unit->clan_id != faction) ||
            IsUnitOfKind(unit.get(), UnitKind::Building) || OfferPrice(*unit) > treasury)
            continue;
        candidate = std::move(unit);
        candidateName = file;
    }
    if (!candidate) return false;
    price = OfferPrice(*candidate);
    count = 1;
    offered = std::move(candidate);
    name = candidateName;
    text = Format(kStrEventFirst + kEventHero, name.c_str(), price / 10);
    return true;
}

void CampaignEvent::Apply(CCampaign& c, int which)
{
    event = which;
    count = 1;
    placed = 0;
    // A first text only: offers and the technology hold placeholders here and overwrite it with
    // the formatted text when they succeed.
    text = ResourceString(kStrEventFirst + static_cast<unsigned>(std::clamp(which, 0, kCampaignEventCount - 1)));
    // Events happen in a zone whose battle is loaded; without one nothing is
    // set down or granted.
    if (c.currentZone < 0 || c.currentZone >= c.zoneCount) return;
    for (const Crates& crates : kCrates)
        if (crates.event == which) {
            PlaceItems(crates.base + RandomInt(crates.span - c.difficulty), crates.item, false, c.difficulty);
            return;
        }
    switch (which) {
    // Difficulty 2 gives 4 + RandomInt(6), so 4 to 9 mines. The item argument is unused when mines
    // are set.
    case kEventMines: PlaceItems(4 + RandomInt(3 * c.difficulty), 0, true, c.difficulty); return;
    case kEventHero:
        if (PickHero(c)) return;
        // The member follows the fallback because the dialog picks its picture by it.
        event = kEventMercenaries;
        [[fallthrough]];
    case kEventMercenaries:
        if (PickMercenaries(c)) return;
        event = kEventTechnology;
        [[fallthrough]];
    case kEventTechnology: GrantTechnology(c); return;
    default: return;
    }
}

bool CampaignEvent::Accept(CCampaign& c)
{
    if (!offered || c.currentZone < 0 || c.currentZone >= c.zoneCount) return false;
    CampaignZone& zone = c.zones[c.currentZone];
    // The treasury must cover one unit; the loop below checks again before each further one.
    if (zone.treasury < price) return false;
    const int local = g_localPlayer;
    const CPlayer& player = GetPlayer(local);
    // The owner is set on the offered unit before the copies are made from it.
    offered->SetPlayer(local);
    for (int n = 0; n < count && zone.treasury >= price; ++n) {
        CUnit* copy = CopyOfWarriorOrVehicle(*offered);
        if (!copy) break;
        zone.treasury -= price;
        paid += price;
        // The unit joins the table off the map and gets a real cell only when a free one is found
        // near the base.
        copy->pos = MapPoint{-1, 0};
        if (g_unitTable.AddUnit(copy) == 0) continue;   // deleted by the table
        MapPoint at{0, 0};
        if (FindFreeCellNear(*copy, player.base_x, player.base_y, &at)) copy->SetPos(at.x, at.y);
    }
    return true;
}

void CampaignEvent::Finish(CCampaign& c)
{
    offered.reset();
    const int zone = c.currentZone;
    // A failed save leaves the zone's file without the bought units, so their cost returns to the
    // treasury.
    if (!c.SaveZoneBattle(zone) && zone >= 0 && zone < c.zoneCount) c.zones[zone].treasury += paid;
    // Cleared so that a second call cannot refund the same credits again.
    paid = 0;
    c.pendingEvent = -1;
}

// ---- the dialog -----------------------------------------------------------------------

CCampaignEventDialog::CCampaignEventDialog() : ui::Dialog(CampaignEventTemplate()) {}

namespace {

void SetClockRunning(int on)
{
    if (g_mainFrame) g_mainFrame->SetGameRunning(on);
}

}  // namespace

bool CCampaignEventDialog::OnInitDialog()
{
    // The child pointers are collected first so that scaling does not work on the list while it is
    // being walked.
    std::vector<ui::Window*> children;
    for (const auto& w : Children()) children.push_back(w.get());
    for (ui::Window* w : children) ScaleChildTo450x320(this, w);
    // Centres the 450 x 320 dialog on a 640 x 480 screen: 95 and 80 pixels remain on either side.
    MoveWindow({95, 80, 95 + 450, 80 + 320}, false);
    m_closed = false;
    m_started = true;

    CCampaign& c = g_campaign;
    const int which = c.pendingEvent;
    // The news comes between battles: an attack pending on the zone waits
    // for its own battle.
    c.VisitZone(c.currentZone);
    const std::string sound = SkinMediaDir() + "\\Music\\" + (which == kEventMines ? "BADNEWS.WAV" : "GOODNEWS.WAV");
    // With a number outside 0 to 11 nothing is applied; the event stays -1 and the picture below
    // clamps to the first.
    if (which >= 0 && which < kCampaignEventCount) m_event.Apply(c, which);
    char picture[16];
    std::snprintf(picture, sizeof picture, "CM_EVENT%02d", std::clamp(m_event.event, 0, kCampaignEventCount - 1));
    if (ui::Window* w = Item(kEvPicture)) w->SetText(picture);
    if (ui::Window* w = Item(kEvText)) w->SetText(m_event.text);
    // The accept button appears only when an offer is held, so plain news can just be dismissed.
    if (ui::Window* w = Item(kEvAccept)) w->Show(m_event.offered != nullptr);
    SetClockRunning(0);
    g_soundManager.PlayStream(sound);
    return true;
}

void CCampaignEventDialog::Close(bool accept)
{
    // Makes closing a one-time act, and keeps OnDestroy from finishing the event a second time
    // after EndDialog.
    if (m_closed) return;
    m_closed = true;
    if (accept) m_event.Accept(g_campaign);
    m_event.Finish(g_campaign);
    SetClockRunning(1);
    g_soundManager.StopStream();
    EndDialog(accept ? 1 : 0);
}

void CCampaignEventDialog::OnCommand(int id, int)
{
    switch (id) {
    case kEvAccept:
    case ui::IDOK: Close(true); break;
    case kEvExit:
    case ui::IDCANCEL: Close(false); break;
    default: break;
    }
}

void CCampaignEventDialog::OnDestroy()
{
    // Closed from outside (the program ending): the zone is still saved,
    // but only when its battle was loaded here.
    if (m_started && !m_closed) {
        m_closed = true;
        m_event.Finish(g_campaign);
        SetClockRunning(1);
        g_soundManager.StopStream();
    }
    m_started = false;
}
