/*
 * Builds each business from one row of a constant table and runs it on a single timer.
 * CreateBusiness finds the row by class name and constructs the registered class, which hands the
 * same row to CBusinessBuilding. Update measures the time since last_time and spends it on a
 * construction step or a payment, and a payment may lead on to a recruit. Random draws have to
 * keep their order, because every peer repeats them.
 */
#include "units/business.h"

#include <cstdio>
#include <cstdlib>

#include "modules/module_services.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_catalog.h"
#include "units/unit_table.h"

namespace {
constexpr float kPaymentSeconds = 5.0f;
constexpr int kIncomeDivisor = 500;
constexpr int kRecruitOdds = 1000;   // a recruit when random(1000) is 1
const char* const kRecruitDesigns[] = {"%s\\Attack%02d", "%s\\Defend%02d", "%s\\Scout%02d"};

// clang-format off
constexpr BusinessTraits kBusinessTraits[] = {
    {"CCasino", "GB0CASINO.FLC", "Casino\r\nThis is a real money maker!", -15000, 200, {35, 25, 25, 80}, 4},
    {"CTourist", "GB0TOURIST.FLC", "Tourist Trap\r\nThis is a real money maker!", -8000, 150, {40, 30, 30, 80}, 2},
    {"CDiner", "GB0DINER.FLC", "Diner\r\nThis is a real money maker!", -7500, 175, {45, 25, 25, 80}, 3},
    {"CTavern", "GB0TAVERN.FLC", "Tavern\r\nThis is a real money maker!", -9000, 225, {35, 35, 35, 80}, 4},
    {"CMotel", "GB0MOTEL.FLC", "Motel\r\nThis is a real money maker!", -10000, 225, {45, 35, 35, 80}, 6},
    {"CJunkyard", "GB0JUNK.FLC", "Junkyard\r\nThis is a real money maker!", -5000, 200, {45, 35, 35, 80}, 3},
};
// clang-format on
}  // namespace

// The row numbers here, the order of the table and the cases in CreateBusiness have to agree, or a
// class gets the values of another. There, default stands for row 5, so a new row needs its own
// case.
GV_BUILDING_CLASS(CCasino, CBusinessBuilding, kBusinessTraits[0])
GV_BUILDING_CLASS(CTourist, CBusinessBuilding, kBusinessTraits[1])
GV_BUILDING_CLASS(CDiner, CBusinessBuilding, kBusinessTraits[2])
GV_BUILDING_CLASS(CTavern, CBusinessBuilding, kBusinessTraits[3])
GV_BUILDING_CLASS(CMotel, CBusinessBuilding, kBusinessTraits[4])
GV_BUILDING_CLASS(CJunkyard, CBusinessBuilding, kBusinessTraits[5])

const BusinessTraits* FindBusinessTraits(const std::string& className)
{
    for (const BusinessTraits& t : kBusinessTraits)
        if (className == t.className) return &t;
    return nullptr;
}

std::unique_ptr<CBuilding> CreateBusiness(const std::string& className)
{
    const BusinessTraits* t = FindBusinessTraits(className);
    if (!t) return nullptr;
    switch (t - kBusinessTraits) {
    case 0: return std::make_unique<CCasino>();
    case 1: return std::make_unique<CTourist>();
    case 2: return std::make_unique<CDiner>();
    case 3: return std::make_unique<CTavern>();
    case 4: return std::make_unique<CMotel>();
    default: return std::make_unique<CJunkyard>();
    }
}

CBusinessBuilding::CBusinessBuilding(const BusinessTraits& traits) : m_traits(&traits)
{
    clan_id = 0;
    footprint = kBuildingFootprintLarge;
    view_range = 4;
    // Health is held in a byte, so a table value has to stay at or below 255.
    health_max = health_curr = static_cast<uint8_t>(traits.health);
    std::copy(std::begin(traits.armour), std::end(traits.armour), std::begin(armour));
    art = &m_art;
}

// m_art is destroyed before the base destructor runs, so the pointer to it is cleared first.
CBusinessBuilding::~CBusinessBuilding() { art = nullptr; }

void CBusinessBuilding::Assign(const CUnit& src)
{
    CBuilding::Assign(src);
    // The copy keeps its own art, never the source's.
    art = &m_art;
    LoadArt();
}

int CBusinessBuilding::GetBusinessIncome() const { return std::abs(GetCost()) / kIncomeDivisor; }
// The half is rounded down: with a maximum of 225, warriors may enter at 112 but not at 111. A
// payment needs more than half, so at exactly 112 nothing is earned.
int CBusinessBuilding::GetWarriorCapacity() const { return health_curr >= health_max / 2 ? m_traits->warriors : 0; }

int CBusinessBuilding::Enter(int unitId)
{
    if (IsUnitOfKind(g_unitTable.GetUnit(unitId), UnitKind::Vehicle)) return 0;
    return CountOccupants() < GetWarriorCapacity() ? CBuilding::Enter(unitId) : 0;
}

void CBusinessBuilding::Recruit()
{
    ModuleServices& s = GetModuleServices();
    const int kind = s.Random(3);
    const int number = s.Random(2);
    char name[128];
    std::snprintf(name, sizeof name, kRecruitDesigns[kind], g_factionNames[0].c_str(), number);
    // Bought alike on every peer: the update runs in step everywhere.
    const int id = BuyUnitInStep(name, player_id);
    CUnit* recruit = id != 0 ? g_unitTable.GetSlot(id) : nullptr;
    if (!recruit) return;
    MapPoint cell{};
    if (FindFreeCellNear(*recruit, pos.x, pos.y, &cell)) recruit->SetPos(cell.x, cell.y);
    recruit->SetDest(pos.x, pos.y, 0);
}

void CBusinessBuilding::Pay()
{
    // A neutral business earns for nobody.
    if (player_id != 0) AddPlayerCredits(player_id, GetBusinessIncome());
    // The draw stands outside the owner test, so a neutral business makes it too. At one payment
    // in 1000, five seconds apart, a recruit comes about every 83 minutes of game time.
    if (GetModuleServices().Random(kRecruitOdds) == 1) Recruit();
}

int CBusinessBuilding::Update(int now)
{
    int result = 1;
    // The catch-up reaches the payment interval, so that a payment can come.
    if (!BeginUpdate(&now, &result, static_cast<int>(kPaymentSeconds * 1000))) return result;
    const float t = ElapsedSeconds(now);
    if (t >= 0.1f && pos.x > 0) {
        // Tried on every update in between: t runs from the last payment.
        TrySelfRepair();
        if (IsUnderConstruction()) {
            // Moving last_time keeps the steps at least a tenth of a second apart: a casino going
            // from 1 to 200 health needs 100 of them.
            last_time = now;
            BuildStep(2);
        } else if (health_curr > health_max / 2 && t >= kPaymentSeconds) {
            last_time = now;
            Pay();
        } else if (health_curr < health_max) {
            // last_time stays put here, so smoke does not push the next payment back.
            LaunchDamageEffect(20000);
        }
    }
    Invalidate();
    return 1;
}

void CBusinessBuilding::OnDestroyed()
{
    LaunchDestructionBlast(21, 31);
    CBuilding::OnDestroyed();
}
