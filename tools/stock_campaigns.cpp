#include "tools/stock_campaigns.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <unistd.h>

#include "campaign/campaign.h"
#include "frontend/screen_skin.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "tools/data_set_claim.h"
#include "tools/stock_battlefields.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_table.h"

namespace datagen {
namespace {

namespace fs = std::filesystem;

constexpr int kClockTries = 64;
constexpr uint32_t kClockStep = 7919;

// name, zones, tribes, difficulty, the player's tribe.
constexpr StockCampaignPlan kPlans[kStockCampaigns] = {
    {"Small", 16, 3, 2, 1},
    {"Medium", 20, 4, 4, 2},
    {"Large", 25, 6, 6, 5},
};
// The first clock tried for each plan.
constexpr int32_t kFirstClock[kStockCampaigns] = {160001, 200001, 250001};

// A folder of its own for the campaign's working copies: the game keeps
// them beside the stock battlefields it copies them from, and a data set
// being written over may hold a player's running campaign there.
class Staging {
public:
    explicit Staging(const std::string& dataDir)
    {
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        for (int n = 0; n < 1000 && m_dir.empty() && !ec; ++n) {
            const fs::path dir = base / ("gvdatagen-campaigns-" + std::to_string(getpid()) + "-" + std::to_string(n));
            if (fs::create_directory(dir, ec)) m_dir = dir.string();
        }
        if (m_dir.empty()) return;
        fs::create_directories(fs::path(m_dir) / "Maps" / "Campaign", ec);
        const fs::path stock = plat::ResolvePath(dataDir + "\\Maps\\Campaign");
        for (const auto& f : fs::directory_iterator(stock, ec))
            if (f.is_regular_file() && f.path().extension() == ".BFD")
                fs::copy_file(f.path(), fs::path(m_dir) / "Maps" / "Campaign" / f.path().filename(), ec);
        if (ec) {
            std::fprintf(stderr, "gvdatagen: stock campaigns: cannot copy the campaign battlefields: %s\n",
                         ec.message().c_str());
            m_dir.clear();
        }
    }
    ~Staging()
    {
        std::error_code ec;
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
        plat::ClearPathCache();
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};

bool TribesDiffer(const CCampaign& c)
{
    std::set<int> tribes;
    for (int s = 1; s <= c.tribeCount; ++s) tribes.insert(c.sides[s].faction);
    return static_cast<int>(tribes.size()) == c.tribeCount;
}

// A new campaign of the plan at a fixed clock, the player nobody yet.
void Generate(const StockCampaignPlan& p, int32_t clock)
{
    CCampaign& c = g_campaign;
    c.DeleteLiftedUnits();
    for (CPlayer& side : c.sides) side.Init();
    for (CPlayer& player : g_playerTable) player.Init();
    g_unitTable.ClearAll();
    g_gameDoc.ResetForNewGame();
    g_playerTable[0].faction = p.playerTribe;
    c.prefix = "Camp";
    c.tribeCount = p.tribes;
    c.zoneCount = p.zones;
    c.difficulty = p.difficulty;
    c.pendingEvent = -1;
    CCampaign::SetClock([clock] { return clock; });
    g_campaign.NewCampaign();
}

}  // namespace

const StockCampaignPlan& StockCampaignPlanOf(int index)
{
    return kPlans[index >= 0 && index < kStockCampaigns ? index : 0];
}

bool WriteStockCampaigns(const std::string& dataDir)
{
    const BattlefieldWriting writing(dataDir);
    const Staging staging(dataDir);
    if (staging.Dir().empty()) return false;
    const std::string skinData = SkinDataDir(), skinMedia = SkinMediaDir();
    const std::string callsign = g_callsign;
    // The campaign reads its stock battlefields and keeps its working
    // copies in the front end's data folder; the stored local side has no
    // name and no roster entry behind it.
    SetSkinDirectories(staging.Dir(), staging.Dir());
    g_callsign.clear();
    g_playerRoster.Clear();

    bool ok = true;
    for (int i = 0; i < kStockCampaigns; ++i) {
        const StockCampaignPlan& p = kPlans[i];
        bool made = false;
        for (int attempt = 0; attempt < kClockTries && !made; ++attempt) {
            Generate(p, kFirstClock[i] + static_cast<int32_t>(kClockStep * static_cast<uint32_t>(attempt)));
            made = TribesDiffer(g_campaign);
        }
        if (!made) {
            std::fprintf(stderr, "gvdatagen: stock campaign %s: no clock gives every side its own tribe\n", p.name);
            ok = false;
            continue;
        }
        const std::string path = dataDir + "\\Maps\\Campaign\\" + p.name + ".CMP";
        plat::DeleteFile(path);   // its one entry set, whatever an earlier run left
        if (!g_campaign.Save(path, g_campaign.prefix)) {
            std::fprintf(stderr, "gvdatagen: stock campaign %s cannot be written\n", p.name);
            ok = false;
        } else {
            ok = RecordWrittenFile(path) && ok;
        }
    }

    CCampaign::SetClock(nullptr);
    g_campaign.DeleteLiftedUnits();
    g_unitTable.ClearAll();
    g_callsign = callsign;
    SetSkinDirectories(skinData, skinMedia);
    return ok;
}

}  // namespace datagen
