// Fuzz target for what a turn executes in a network battle: the input is
// split into messages (a length byte, then that many bytes), each handed to
// the battle's client as the turn protocol would, over a small battle of
// players 1 and 2 with units and effects.  The real dispatch runs: chat, end
// of turn, player records, grids, units, effects, resetting a player,
// removing units and effects, and the orders.  Afterwards every grid entry
// names a unit of the table and every effect plane entry a live effect.
#include <cstdint>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "fuzz/effect_fuzz.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/unit_fuzz.h"
#include "shell/battle_net_client.h"
#include "shell/game_doc.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

namespace {

constexpr int kField = 24;

void SetUpBattle()
{
    g_unitTable.ClearAll();
    g_effectList.Reset();
    g_map.ClearPlanes();
    g_map.m_width = g_map.m_height = kField;
    g_gameDoc.name = "FIELD";
    for (int p = 1; p <= 2; ++p) {
        GetPlayer(p).SetName(p == 1 ? "Alpha" : "Bravo");
        GetPlayer(p).controller = kControllerHuman;
    }
    g_localPlayer = 1;
    const int ids[] = {1, 2, 129, 130};
    for (int i = 0; i < 4; ++i) {
        auto* u = new CUnit;
        u->player_id = static_cast<uint8_t>(i < 2 ? 1 : 2);
        u->move_mode = MOVE_FOOT;
        u->footprint = 8;
        u->health_max = u->health_curr = 50;
        g_unitTable.PutUnitAt(ids[i], u);
        u->SetPos(64 + 64 * i, 96);
        u->SetSelected(1);
    }
    g_effectList.Launch(new CEffect, 16, 16, 200, 150, 5, 3, 0, 1, 0, 0, -1, 0, 0, 0, 8, 60, 4000, 0, 10, 0, 0,
                        0);
    g_effectList.Launch(new CEffect, 80, 96, 80, 96, 5, 7, 0, 1, EFFECT_BOUND, 0, -1, 0, 0, 0, 8, 0, 9000, 0, 0,
                        0, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    static const bool ready = [] {
        SetOrderVoicePlayer([](int, int) {});
        SetOrderMessageSender([](std::vector<uint8_t>, uint32_t) { return false; });
        return true;
    }();
    (void)ready;
    g_archiveVersion = 1;
    g_randomSeed = 21;
    SetUpBattle();
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        // An exactly sized copy, so that the sanitizers see any stray read.
        const std::vector<uint8_t> msg(data + at, data + at + take);
        at += take;
        g_battleNetClient.Execute(msg.data(), msg.size());
        g_archiveVersion = 1;
        CheckGridNamesOnlyTableUnits();
        CheckEffectPlanes();
    }
    for (int now = 20; now <= 600; now += 20) g_unitTable.UpdateAll(now);
    CheckGridNamesOnlyTableUnits();
    g_unitTable.ClearAll();
    g_effectList.Reset();
    for (int p = 1; p <= 8; ++p) ResetPlayer(p);
    return 0;
}
