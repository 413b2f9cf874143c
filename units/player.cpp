/*
 * Keeps the table of player records, stores and loads them through an archive, passes them between
 * network peers and settles colour clashes. One Serialize serves saved games, peer messages and
 * comparisons between machines: SendToPeers packs its output and hands it to the sender, and
 * LoadFromMessage unpacks it into a scratch record before replacing the real one. Record 0 stands
 * in for bad player numbers, while searches start at 1, so a result of 0 means that nobody was
 * found. The battle's player count, the message sender and the unit re-tinting are shared state
 * that other code can replace.
 */
#include "units/player.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "battlefield/battle_clock.h"
#include "engine/game_message.h"
#include "engine/packed_message.h"
#include "engine/palette.h"
#include "engine/strings.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"

IMPLEMENT_SERIAL(CPlayer, CObject, 0)

CPlayer g_playerTable[kPlayerCount];
int g_localPlayer = 0;

namespace {

// Without a battle document every player takes part.
int s_battlePlayerCount = 8;
// The network session's send: 1 when the session took the message (it may
// hold it for the next turn when this turn's orders are used up).
int SendThroughSession(const uint8_t* message, size_t length, int to)
{
    return GetUnitHooks().SendRecordMessage(std::vector<uint8_t>(message, message + length),
                                            static_cast<uint32_t>(to))
               ? 1
               : 0;
}

PlayerMessageSender s_sender = SendThroughSession;
// Gives every unit of the player to it again, which re-tints it.
void RetintUnitsOf(int player)
{
    // Ids start at 1, and the table may have gaps, hence the null test.
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* unit = g_unitTable.GetSlot(id); unit && unit->player_id == player)
            unit->SetPlayer(player);
}

PlayerUnitRetint s_retint = RetintUnitsOf;

// The colour tables keep 8-bit channels and go through PixelOf only when used, so they do not
// depend on the screen's pixel format.
struct Rgb {
    uint8_t r, g, b;
};

// The computer personalities' scripts, controller types 2..6.
constexpr const char* kAiScripts[] = {"A5D5S2E5R3", "A7S3R1E3D3", "D4E3R6", "D5S2E7R5", "D7E5R5"};

// Players 0..8.
constexpr Rgb kDefaultColours[kPlayerCount] = {
    {200, 200, 200}, {255, 0, 0},   {255, 160, 0}, {255, 255, 0}, {0, 255, 0},
    {0, 255, 255},   {0, 0, 255},   {160, 0, 255}, {255, 0, 160},
};

// The colours a clash is resolved with, in the order they are tried.
constexpr Rgb kUniqueColours[] = {
    {255, 0, 0},   {255, 160, 0}, {255, 255, 0}, {0, 255, 0},   {0, 255, 160}, {0, 255, 255},
    {0, 160, 255}, {0, 0, 255},   {160, 0, 255}, {255, 0, 160}, {0, 0, 0},
};

uint16_t PixelOf(const Rgb& c) { return MakePixel16(c.r, c.g, c.b); }

// Two's-complement arithmetic on stored times: a hostile value must not trap.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool HasController(int p) { return g_playerTable[p].controller != kControllerNone; }

}  // namespace

// ---- CPlayer ----------------------------------------------------------------

CPlayer::CPlayer()
{
    Init();
}

// The interval of 3000 is what SetAIType computes for rank 0. The alliance mask starts empty,
// without even the player's own bit, because a record does not know its number; ResetPlayer adds
// that bit.
void CPlayer::Init()
{
    score = 0;
    kill_points = 0;
    color = g_colorGrey;
    alliance_mask = 0;
    base_x = -1;
    base_y = 0;
    m_name.clear();
    biography.clear();
    faction = 0;
    current_unit = 0;
    flags = kPlayerGoalUnits | kPlayerGoalBuildings;
    network_id = 0;
    credits = 0;
    controller = kControllerNone;
    spare = 0;
    script = kAiScripts[0];
    script_pos = 0;
    think_interval = 3000;
    last_think = 0;
    committed = 0;
    std::memset(technology, 255, sizeof technology);
    std::fill(std::begin(stats), std::end(stats), 0);
}

void CPlayer::SetName(std::string_view name)
{
    m_name.assign(name.substr(0, kMaxPlayerName));
}

void CPlayer::SetAIType(int type)
{
    // Setting the type a record already has changes nothing, so the think interval is not brought
    // up to date with a new rank either.
    if (type == controller)
        return;
    if (type == kControllerNone || type == kControllerHuman)
        script = " ";
    else if (type >= kControllerAiFirst && type <= kControllerAiLast)
        script = kAiScripts[type - kControllerAiFirst];
    controller = type;
    // A higher rank thinks more often: rank 3 gives 3000 - 450 = 2550 ms.
    think_interval = 3000 - 150 * GetRankIndex();
}

int CPlayer::GetRankIndex() const
{
    int rank = 0;
    // A score equal to a threshold has not passed it yet. The bound keeps the result a valid index
    // into the titles, however high the score.
    while (rank < kRankCount - 1 && score > g_rankThresholds[rank])
        ++rank;
    return rank;
}

const std::string& CPlayer::GetRankTitle() const
{
    return g_rankTitles[GetRankIndex()];
}

// Storing and loading must name the same fields in the same order, since nothing in the stream
// marks them. When comparing, machine-dependent fields are replaced by neutral values rather than
// left out, so the layout stays the same.
void CPlayer::Serialize(CArchive& ar)
{
    const int32_t now = PlayerGameClock();
    if (ar.IsStoring()) {
        // The colour is kept in this machine's screen format and widened
        // through it (a machine with no screen widens every colour to 0): it
        // shows the side and is left out of the comparison between machines.
        const bool comparing = ar.IsComparing();
        ar << score << kill_points << (comparing ? 0 : PixelToRgb32(color)) << alliance_mask << base_x << base_y;
        ar << m_name << biography;
        // The unit the panel shows and whether the roster protects the entry
        // are this machine's, not the battle's (a peer protects only its own
        // player).
        ar << faction << (comparing ? 0 : current_unit) << (comparing ? flags & ~kPlayerProtected : flags);
        ar << network_id << credits << controller << spare;
        // The last think time is stored relative to the clock: at 50000, a think at 48000 is
        // written as -2000. Loaded at clock 1000 it becomes -1000, still 2000 ms ago, so the
        // computer player keeps its rhythm.
        ar << script << script_pos << think_interval << WrapAdd(last_think, -now) << committed;
        for (int32_t s : stats)
            ar << s;
        ar.Write(technology, sizeof technology);
        return;
    }
    // Any other archive version leaves the record as it was and reads nothing.
    if (g_archiveVersion != 1)
        return;
    int32_t rgb = 0;
    int32_t lastThink = 0;
    ar >> score >> kill_points >> rgb >> alliance_mask >> base_x >> base_y;
    ar >> m_name >> biography;
    ar >> faction >> current_unit >> flags >> network_id >> credits >> controller >> spare;
    ar >> script >> script_pos >> think_interval >> lastThink >> committed;
    for (int32_t& s : stats)
        ar >> s;
    ar.Read(technology, sizeof technology);
    color = Rgb32ToPixel(rgb);
    last_think = WrapAdd(lastThink, now);
    // What came from a file or a peer is brought within what the rest of
    // the program indexes and shows.
    m_name.resize(std::min({m_name.find('\0'), m_name.size(), static_cast<size_t>(kMaxPlayerName)}));
    if (faction < 0 || faction >= kFactionCount)
        faction = 0;
    if (script.size() > static_cast<size_t>(kMaxPlayerScript))
        script.resize(kMaxPlayerScript);
    // This check comes after the script has been cut, so a position that was valid only in the
    // longer text goes back to the start. An empty script also ends up at 0.
    if (script_pos < 0 || static_cast<size_t>(script_pos) >= script.size())
        script_pos = 0;
}

std::vector<uint8_t> CPlayer::BuildRecordMessage(int number) const
{
    CMemFile file;
    {
        // The inner block destroys the archive before the file's buffer is taken, so that no write
        // can still be pending.
        CArchive ar(&file, CArchive::store);
        ar << static_cast<int32_t>(1);
        // Serialize is not const because it also loads; on a storing archive it only reads the
        // record, so the cast changes nothing.
        const_cast<CPlayer*>(this)->Serialize(ar);
    }
    return BuildPackedMessage(kGmPlayerRecord, static_cast<uint16_t>(number), file.GetBuffer(),
                              file.GetLength());
}

int CPlayer::SendToPeers(int to) const
{
    if (!GetUnitHooks().InNetworkMode())
        return 0;
    // The record must be the table's own entry: a copy gets number 0, which LoadFromMessage
    // refuses.
    const std::vector<uint8_t> message = BuildRecordMessage(PlayerIndexOf(this));
    return s_sender(message.data(), message.size(), to) ? 1 : 0;
}

bool CPlayer::LoadFromMessage(const uint8_t* message, size_t length)
{
    if (!message || length < kPackedMessageHeader || message[0] != kGmPlayerRecord)
        return false;
    const int number = PackedMessageArgument(message, length);
    // The number is only checked here; which record gets overwritten is the caller's choice,
    // through the object it calls.
    if (number < 1 || number >= kPlayerCount)
        return false;
    // Unpacking into a scratch record means that a message that fails halfway leaves this player
    // untouched.
    CPlayer loaded;
    if (!LoadPackedMessage(message, length, kMaxPlayerRecordBytes,
                           [&loaded](CArchive& ar) { loaded.Serialize(ar); }))
        return false;
    *this = std::move(loaded);
    return true;
}

// ---- The table --------------------------------------------------------------

CPlayer& GetPlayer(int p)
{
    // A bad number yields record 0 instead of an error, so a write through this reference would
    // change record 0.
    return g_playerTable[p >= 0 && p < kPlayerCount ? p : 0];
}

int BattlePlayerCount()
{
    return s_battlePlayerCount;
}

void SetBattlePlayerCount(int count)
{
    s_battlePlayerCount = std::clamp(count, 1, kPlayerCount - 1);
}

void ResetPlayer(int n)
{
    if (n < 1 || n >= kPlayerCount)
        return;
    g_playerTable[n].Init();
    // Init clears the mask, so the player's own bit has to be set afterwards; player 3 gets 0x8.
    g_playerTable[n].alliance_mask |= 1u << n;
}

int FindPlayerByName(std::string_view name)
{
    // Open slots have empty names, so an empty search text would otherwise match the first of
    // them.
    if (name.empty())
        return 0;
    for (int p = 1; p < kPlayerCount; ++p)
        if (EqualNoCase(g_playerTable[p].GetName(), name))
            return p;
    return 0;
}

// Records are matched by address, not by content.
int PlayerIndexOf(const CPlayer* record)
{
    for (int p = 1; p < kPlayerCount; ++p)
        if (record == &g_playerTable[p])
            return p;
    return 0;
}

// An open slot is one meant for a human that has no name yet; CountJoinedPlayers counts the named
// ones, so the two together give all human slots.
int CountOpenSlots()
{
    int count = 0;
    for (int p = 1; p < kPlayerCount; ++p)
        count += g_playerTable[p].controller == kControllerHuman && g_playerTable[p].GetName().empty();
    return count;
}

int CountJoinedPlayers()
{
    int count = 0;
    for (int p = 1; p < kPlayerCount; ++p)
        count += g_playerTable[p].controller == kControllerHuman && !g_playerTable[p].GetName().empty();
    return count;
}

int PickOpenSlot()
{
    const uint32_t clock = static_cast<uint32_t>(PlayerGameClock());
    // The clock is scrambled into a starting slot from 1 to 8: clock 100 gives 417273, shifted
    // down to 3, so slot 4. The unsigned product may wrap without harm.
    int p = static_cast<int>(((clock * 3877u + 29573u) >> 17) & 7) + 1;
    for (int tries = 0; tries < 10; ++tries) {
        const CPlayer& player = g_playerTable[p];
        if (player.controller == kControllerHuman && player.GetName().empty())
            return p;
        // Steps to the next slot and wraps from 8 to 1, so ten tries visit all eight slots, two of
        // them twice.
        p = p % (kPlayerCount - 1) + 1;
    }
    return 0;
}

void SetDefaultPlayerColours()
{
    for (int p = 0; p < kPlayerCount; ++p)
        g_playerTable[p].color = PixelOf(kDefaultColours[p]);
}

bool ColoursClash(uint16_t a, uint16_t b)
{
    const PixelFormat& f = g_pixelFormat;
    for (const PixelChannel* c : {&f.red, &f.green, &f.blue})
        if ((PixelChannel8(a, *c) + 31) / 32 != (PixelChannel8(b, *c) + 31) / 32)
            return false;
    return true;
}

int AssignUniquePlayerColour(int n, CPlayer& record)
{
    const int count = BattlePlayerCount();
    int other = 0;
    // Only slots with a controller count, and slot n is left out so that a record does not clash
    // with its own entry.
    for (int p = 1; p <= count && !other; ++p)
        if (p != n && HasController(p) && ColoursClash(record.color, g_playerTable[p].color))
            other = p;
    if (!other)
        return 0;

    uint16_t fresh = 0;
    bool found = false;
    for (const Rgb& c : kUniqueColours) {
        fresh = PixelOf(c);
        // The new colour must also differ from the record's present one, because either side may
        // turn out to be the one that keeps it.
        found = !ColoursClash(fresh, record.color);
        for (int p = 1; p <= count && found; ++p)
            if (p != n && HasController(p) && ColoursClash(fresh, g_playerTable[p].color))
                found = false;
        if (found)
            break;
    }
    // With every candidate taken, both players keep their colours and the result is 0, the same as
    // when there was no clash.
    if (!found)
        return 0;

    CPlayer& clashing = g_playerTable[other];
    // A named human already in the table keeps the colour and the new record gives way. A computer
    // player or an unnamed slot is recoloured instead, and its existing units are re-tinted
    // because they still show the old colour.
    if (clashing.controller < kControllerAiFirst && !clashing.GetName().empty()) {
        record.color = fresh;
    } else {
        clashing.color = fresh;
        s_retint(other);
    }
    return 1;
}

int PlayerGameClock()
{
    return EffectGameTime();
}

void SetPlayerMessageSender(PlayerMessageSender sender)
{
    // An empty sender restores the session's send, so SendToPeers can call s_sender without
    // testing it.
    s_sender = sender ? std::move(sender) : PlayerMessageSender(SendThroughSession);
}

void SetPlayerUnitRetint(PlayerUnitRetint retint)
{
    // As with the sender, an empty function brings back the default, so a colour change always has
    // something to call.
    s_retint = retint ? std::move(retint) : PlayerUnitRetint(RetintUnitsOf);
}
