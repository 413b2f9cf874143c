// Fuzz target for received orders (types 12..19) and unit messages (type 5):
// the bytes are the whole message, executed on a small battle of players 1
// and 2 with two units each.  A message never changes units of a player
// other than its sender; a refused unit message changes nothing; an
// accepted one stores a unit within bounds at the id it names, which
// travels again unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "battlefield/map.h"
#include "effects/effect.h"
#include "engine/archive.h"
#include "engine/game_message.h"
#include "engine/packed_message.h"
#include "fuzz/fuzz_files.h"
#include "units/unit.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

namespace {

constexpr int kField = 32;

void SetUpBattle()
{
    g_unitTable.ClearAll();
    g_effectList.Reset();
    const int ids[] = {1, 2, 129, 130};
    for (int i = 0; i < 4; ++i) {
        auto* u = new CUnit;
        u->player_id = static_cast<uint8_t>(i < 2 ? 1 : 2);
        u->move_mode = MOVE_FOOT;
        u->footprint = 8;
        u->health_max = u->health_curr = 50;
        u->pos = MapPoint{64 + 64 * i, 96};
        u->SetSelected(1);
        g_unitTable.PutUnitAt(ids[i], u);
    }
}

uint16_t Checksum(int exceptPlayer)
{
    uint16_t crc = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id != exceptPlayer) u->SyncChecksum(&crc);
    return crc;
}

std::vector<uint8_t> Stored(CUnit* u)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(u);
    }
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    static const bool ready = [] {
        g_map.ClearPlanes();
        g_map.m_width = g_map.m_height = kField;
        SetOrderVoicePlayer([](int, int) {});
        SetOrderMessageSender([](std::vector<uint8_t>, uint32_t) { return false; });
        return true;
    }();
    (void)ready;
    g_archiveVersion = 1;
    SetUpBattle();

    // An exactly sized copy, so that the sanitizers see any stray read.
    const std::vector<uint8_t> message(data, data + size);
    if (size > 0 && message[0] == kGmUnit) {
        const uint16_t all = Checksum(-1);
        if (!ReceiveUnitMessage(message.data(), message.size())) {
            if (Checksum(-1) != all || g_archiveVersion != 1) std::abort();
            return 0;
        }
        const int id = PackedMessageArgument(message.data(), message.size());
        CUnit* u = g_unitTable.GetSlot(id);
        if (id < 1 || id > 255 || !u || u->id != id || u->player_id > 8 || u->clan_id > 6 || u->footprint > 63 ||
            (u->flags & (UNIT_DRAWN | UNIT_HOVERED)))
            std::abort();
        const std::vector<uint8_t> before = Stored(u);
        const std::vector<uint8_t> again = BuildUnitMessage(id);
        if (!ReceiveUnitMessage(again.data(), again.size()) || Stored(g_unitTable.GetSlot(id)) != before)
            std::abort();
        g_archiveVersion = 1;
        return 0;
    }
    const int sender = size > 2 ? message[2] : 0;
    const uint16_t others = Checksum(sender);
    ExecuteUnitOrderMessage(message.data(), message.size());
    if (Checksum(sender) != others) std::abort();
    return 0;
}
