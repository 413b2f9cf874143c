// The battlefield grid: planes, tile codes, flags, occupancy, the grid section
// of the battle file and the grid packet.

#include "battlefield/map.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/lz.h"

IMPLEMENT_SERIAL(CMap, CObject, 1)

CMap g_map;

namespace {

MapUnitMotionFn g_unitMotionProvider = nullptr;
MapLoadContextFn g_loadContextProvider = nullptr;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Clamp into lo..hi where the range may be empty (hi < lo): then lo.
int ClampLow(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Bytes of the grid section after the set name: eight ints, the tile plane
// and six byte planes.
constexpr size_t kSectionFixedBytes = 8 * 4 + kMapPlaneSize * 2 + 6 * kMapPlaneSize;
// Longest set name accepted from a file or packet.
constexpr size_t kMaxSetNameLength = 63;
// Largest unpacked grid packet accepted: the section with a maximal name and
// the leading version, with room to spare.
constexpr size_t kMaxPacketData = kSectionFixedBytes + 4 + 5 + 1024;
constexpr size_t kPacketHeaderBytes = 14;

}  // namespace

MapUnitMotionFn SetMapUnitMotionProvider(MapUnitMotionFn fn)
{
    const MapUnitMotionFn previous = g_unitMotionProvider;
    g_unitMotionProvider = fn;
    return previous;
}

// The units lie above the ground; a question with no unit table to answer it
// is a wiring fault.
MapUnitMotion GetMapUnitMotion(int unitId)
{
    if (!g_unitMotionProvider) {
        std::fprintf(stderr, "battlefield: a unit's motion was asked with no unit table to answer "
                             "(SetMapUnitMotionProvider)\n");
        std::abort();
    }
    return g_unitMotionProvider(unitId);
}

bool IsUnitAirborne(int unitId)
{
    MapUnitMotion m = GetMapUnitMotion(unitId);
    return m.moveMode == kMoveModeFlight && m.speed >= kAirborneSpeed;
}

MapLoadContextFn SetMapLoadContextProvider(MapLoadContextFn fn)
{
    const MapLoadContextFn previous = g_loadContextProvider;
    g_loadContextProvider = fn;
    return previous;
}

// A grid loaded without the battle's settings would come back without its
// shroud and fog: that is a wiring fault, never a default.
static MapLoadContext CurrentLoadContext()
{
    if (!g_loadContextProvider) {
        std::fprintf(stderr, "battlefield: a grid was loaded before the battle document supplied its settings\n");
        std::abort();
    }
    return g_loadContextProvider();
}

CMap::CMap()
{
    ClearPlanes();
}

CMap::~CMap() = default;

// ---------------------------------------------------------------- tile codes

void CMap::DecodeTile(int code, int* group, int* variant)
{
    int g = 0, v = 0;
    if (code >= 1) {
        g = (code - 1) / kTilesPerGroup;
        v = (((code - 1) % kTilesPerGroup) >> 1) + 1;
    }
    if (group) *group = g;
    if (variant) *variant = v;
}

int CMap::GetEffectiveTile(int x, int y) const
{
    if (!IsInPlanes(x, y)) return 0;
    if (y + 1 < m_height && y + 1 < kMapMaxCells) {
        int below = m_tiles[MapIndex(x, y + 1)];
        if (IsTallTile(below)) return below - kTilesPerGroup;
    }
    return m_tiles[MapIndex(x, y)];
}

// ---------------------------------------------------------------- planes and flags

void CMap::ClearPlanes()
{
    std::memset(m_tiles, 0, sizeof m_tiles);
    std::memset(m_items, 0, sizeof m_items);
    std::memset(m_cellFlags, 0, sizeof m_cellFlags);
    std::memset(m_edges, 0, sizeof m_edges);
    std::memset(m_groundUnits, 0, sizeof m_groundUnits);
    std::memset(m_highEffects, 0, sizeof m_highEffects);
    std::memset(m_lowEffects, 0, sizeof m_lowEffects);
    std::memset(m_airUnits, 0, sizeof m_airUnits);
}

void CMap::ClearCellFlags(int bits)
{
    const uint8_t keep = static_cast<uint8_t>(~bits);
    for (uint8_t& f : m_cellFlags) f &= keep;
}

void CMap::SetCellFlags(int bits)
{
    const uint8_t add = static_cast<uint8_t>(bits ? bits : m_redrawMask);
    for (uint8_t& f : m_cellFlags) f |= add;
}

MapRect CMap::ToCellRect(const MapRect& r) const
{
    int l = r.left >> kCellShift, t = r.top >> kCellShift;
    int rr = r.right >> kCellShift, b = r.bottom >> kCellShift;
    if (l > rr) std::swap(l, rr);
    if (t > b) std::swap(t, b);
    // Left and top to the used area (to 0 on an empty battlefield), right and
    // bottom only to the planes.
    l = ClampLow(l, 0, m_width - 1);
    t = ClampLow(t, 0, m_height - 1);
    rr = Clamp(rr, 0, kMapMaxCells - 1);
    b = Clamp(b, 0, kMapMaxCells - 1);
    return MapRect{l, t, rr, b};
}

void CMap::InvalidateCell(int x, int y, int mask)
{
    if (!IsInPlanes(x, y)) return;
    m_cellFlags[MapIndex(x, y)] |= static_cast<uint8_t>(mask ? mask : m_redrawMask);
}

void CMap::InvalidateRect(const MapRect& pixelRect, int mask)
{
    const uint8_t add = static_cast<uint8_t>(mask ? mask : m_redrawMask);
    MapRect c = ToCellRect(pixelRect);
    for (int x = c.left; x <= c.right; ++x)
        for (int y = c.top; y <= c.bottom; ++y) m_cellFlags[MapIndex(x, y)] |= add;
}

int CMap::RectHasFlags(const MapRect& pixelRect, int mask) const
{
    const uint8_t want = static_cast<uint8_t>(mask ? mask : m_redrawMask);
    MapRect c = ToCellRect(pixelRect);
    for (int x = c.left; x <= c.right; ++x)
        for (int y = c.top; y <= c.bottom; ++y)
            if (m_cellFlags[MapIndex(x, y)] & want) return 1;
    return 0;
}

// ---------------------------------------------------------------- occupancy

void CMap::TriggerItemAt(int x, int y, int unitId, bool airborne)
{
    int item = m_items[MapIndex(x, y)];
    if (item == 0) return;
    CTerrainItemTile& tile = g_terrainSet.m_items[item];
    // Flying units only set off items of kind 5.
    if (airborne && tile.Kind() != 5) return;
    tile.Trigger(x, y, unitId);
}

void CMap::PlaceUnit(int x, int y, int unitId)
{
    if (!IsInPlanes(x, y)) return;
    const bool airborne = IsUnitAirborne(unitId);
    uint8_t* plane = airborne ? m_airUnits : m_groundUnits;
    plane[MapIndex(x, y)] = static_cast<uint8_t>(unitId);
    TriggerItemAt(x, y, unitId, airborne);
}

void CMap::RemoveUnit(int x, int y, int unitId)
{
    if (!IsInPlanes(x, y)) return;
    const int i = MapIndex(x, y);
    if (GetMapUnitMotion(unitId).moveMode == kMoveModeFlight) {
        m_airUnits[i] = 0;
        if (m_groundUnits[i] == static_cast<uint8_t>(unitId)) m_groundUnits[i] = 0;
    } else {
        m_groundUnits[i] = 0;
    }
}

void CMap::PlaceUnitRect(const MapRect& pixelRect, int unitId)
{
    const bool airborne = IsUnitAirborne(unitId);
    uint8_t* plane = airborne ? m_airUnits : m_groundUnits;
    MapRect c = ToCellRect(pixelRect);
    for (int x = c.left; x <= c.right; ++x)
        for (int y = c.top; y <= c.bottom; ++y) {
            plane[MapIndex(x, y)] = static_cast<uint8_t>(unitId);
            TriggerItemAt(x, y, unitId, airborne);
        }
}

void CMap::RemoveUnitRect(const MapRect& pixelRect, int unitId)
{
    const bool flying = GetMapUnitMotion(unitId).moveMode == kMoveModeFlight;
    const uint8_t id = static_cast<uint8_t>(unitId);
    MapRect c = ToCellRect(pixelRect);
    for (int x = c.left; x <= c.right; ++x)
        for (int y = c.top; y <= c.bottom; ++y) {
            const int i = MapIndex(x, y);
            if (flying) m_airUnits[i] = 0;
            if (m_groundUnits[i] == id) m_groundUnits[i] = 0;
        }
}

void CMap::PlaceEffectRect(const MapRect& pixelRect, int slot)
{
    const bool low = slot >= 1 && slot <= 255;
    const bool high = slot >= 257 && slot <= 511;
    if (!low && !high) return;
    MapRect c = ToCellRect(pixelRect);
    for (int x = c.left; x <= c.right; ++x)
        for (int y = c.top; y <= c.bottom; ++y) {
            const int i = MapIndex(x, y);
            if (low) {
                if (m_lowEffects[i] == 0) m_lowEffects[i] = static_cast<uint8_t>(slot);
            } else {
                m_highEffects[i] = static_cast<uint8_t>(slot - 256);
            }
        }
}

void CMap::RemoveEffectRect(const MapRect& pixelRect, int slot)
{
    const bool low = slot >= 1 && slot <= 255;
    const bool high = slot >= 257 && slot <= 511;
    if (!low && !high) return;
    uint8_t* plane = low ? m_lowEffects : m_highEffects;
    const uint8_t v = static_cast<uint8_t>(low ? slot : slot - 256);
    MapRect c = ToCellRect(pixelRect);
    for (int x = c.left; x <= c.right; ++x)
        for (int y = c.top; y <= c.bottom; ++y) {
            const int i = MapIndex(x, y);
            if (plane[i] == v) plane[i] = 0;
        }
}

// ---------------------------------------------------------------- grid section

namespace {

// A grid section read into scratch memory, committed only when whole and valid.
struct GridSection {
    std::string setName;
    int32_t scrollX = 0, scrollY = 0, scrollXPx = 0, scrollYPx = 0;
    int32_t miniOriginX = 0, miniOriginY = 0, width = 0, height = 0;
    uint16_t tiles[kMapPlaneSize];
    uint8_t planes[6][kMapPlaneSize];
};

}  // namespace

void CMap::StoreSection(CArchive& ar) const
{
    ar << m_setName;
    const bool view = !ar.IsComparing();
    ar << static_cast<int32_t>(view ? m_scrollX : 0) << static_cast<int32_t>(view ? m_scrollY : 0)
       << static_cast<int32_t>(view ? m_scrollXPx : 0) << static_cast<int32_t>(view ? m_scrollYPx : 0)
       << static_cast<int32_t>(view ? m_miniOriginX : 0) << static_cast<int32_t>(view ? m_miniOriginY : 0)
       << static_cast<int32_t>(m_width) << static_cast<int32_t>(m_height);
    std::vector<uint8_t> raw(kMapPlaneSize * 2);
    for (int i = 0; i < kMapPlaneSize; ++i) {
        raw[2 * i] = static_cast<uint8_t>(m_tiles[i] & 0xFF);
        raw[2 * i + 1] = static_cast<uint8_t>(m_tiles[i] >> 8);
    }
    ar.Write(raw.data(), raw.size());
    ar.Write(m_items, kMapPlaneSize);
    if (view) {
        ar.Write(m_cellFlags, kMapPlaneSize);
    } else {
        // Fog, shroud, redraw marks and hidden items are the local player's
        // view: a mine is hidden from every player but the one who laid it.
        std::vector<uint8_t> shared(m_cellFlags, m_cellFlags + kMapPlaneSize);
        for (uint8_t& f : shared)
            f &= static_cast<uint8_t>(~(CELL_FOG | CELL_SHROUD | CELL_REDRAW_BOTH | CELL_ITEM_HIDDEN));
        ar.Write(shared.data(), shared.size());
    }
    ar.Write(m_groundUnits, kMapPlaneSize);
    ar.Write(m_highEffects, kMapPlaneSize);
    ar.Write(m_lowEffects, kMapPlaneSize);
    ar.Write(m_airUnits, kMapPlaneSize);
}

void CMap::LoadSection(CArchive& ar)
{
    auto s = std::make_unique<GridSection>();
    ar >> s->setName;
    ar >> s->scrollX >> s->scrollY >> s->scrollXPx >> s->scrollYPx >> s->miniOriginX >> s->miniOriginY >>
        s->width >> s->height;
    std::vector<uint8_t> raw(kMapPlaneSize * 2);
    ar.Read(raw.data(), raw.size());
    for (auto& plane : s->planes) ar.Read(plane, kMapPlaneSize);
    if (ar.Failed()) return;
    // A section whose size or set name is out of range is rejected whole.
    // A battlefield has both sides or none (0 x 0, no battlefield yet).
    if (s->width < 0 || s->width > kMapMaxCells || s->height < 0 || s->height > kMapMaxCells ||
        (s->width == 0) != (s->height == 0) || s->setName.size() > kMaxSetNameLength) {
        ar.SetFailed();
        return;
    }
    for (int i = 0; i < kMapPlaneSize; ++i) {
        int code = raw[2 * i] | (raw[2 * i + 1] << 8);
        // Codes beyond the terrain set's tiles become empty cells.
        s->tiles[i] = static_cast<uint16_t>(code < kTerrainTileCount ? code : 0);
    }

    const std::string previous = m_setName;
    m_setName = s->setName;
    // The scroll position is re-applied after loading; until then it must at
    // least name a cell of the planes (the minimap set-up computes with it).
    m_scrollX = Clamp(s->scrollX, 0, kMapMaxCells - 1);
    m_scrollY = Clamp(s->scrollY, 0, kMapMaxCells - 1);
    m_scrollXPx = m_scrollX * kCellPixels;
    m_scrollYPx = m_scrollY * kCellPixels;
    m_miniOriginX = Clamp(s->miniOriginX, 0, kMapMaxCells - 1);
    m_miniOriginY = Clamp(s->miniOriginY, 0, kMapMaxCells - 1);
    m_width = s->width;
    m_height = s->height;
    std::memcpy(m_tiles, s->tiles, sizeof m_tiles);
    std::memcpy(m_items, s->planes[0], kMapPlaneSize);
    std::memcpy(m_cellFlags, s->planes[1], kMapPlaneSize);
    std::memcpy(m_groundUnits, s->planes[2], kMapPlaneSize);
    std::memcpy(m_highEffects, s->planes[3], kMapPlaneSize);
    std::memcpy(m_lowEffects, s->planes[4], kMapPlaneSize);
    std::memcpy(m_airUnits, s->planes[5], kMapPlaneSize);
    AfterLoad(previous);
}

void CMap::AfterLoad(const std::string& previousSetName)
{
    const MapLoadContext ctx = CurrentLoadContext();
    if (m_setName != previousSetName && !ctx.keepTerrainSet) LoadTerrainSet(m_setName);

    if (!(ctx.settingsStored && !ctx.joiningClient)) {
        const uint8_t base = static_cast<uint8_t>((ctx.shroudOn ? CELL_SHROUD : 0) | (ctx.fogOn ? CELL_FOG : 0));
        for (int i = 0; i < kMapPlaneSize; ++i) {
            uint8_t f = base;
            if (g_terrainSet.m_items[m_items[i]].m_kind & ITEM_HIDDEN) f |= CELL_ITEM_HIDDEN;
            m_cellFlags[i] = f;
        }
    }
    std::memset(m_edges, 0, sizeof m_edges);
    if (ctx.shroudOn || ctx.fogOn) UpdateShroudEdges();
    SetMinimapRect(GetMinimapRect());
}

void CMap::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        StoreSection(ar);
    } else {
        // Another version reads nothing and leaves the grid as it is.
        if (g_archiveVersion != 1) return;
        LoadSection(ar);
    }
    ReapplyScroll();
}

// ---------------------------------------------------------------- grid packet

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU32(std::string& s, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

}  // namespace

int CMap::LoadFromPacket(const uint8_t* packet, size_t length)
{
    if (!packet || length < kPacketHeaderBytes) return 0;
    const uint32_t stored = ReadU32(packet + 6);
    const uint32_t unpacked = ReadU32(packet + 10);
    // The stored data must lie inside the message; bytes after it are not
    // read.
    if (stored > length - kPacketHeaderBytes) return 0;
    if (unpacked > kMaxPacketData || unpacked == 0) return 0;
    const uint8_t* data = packet + kPacketHeaderBytes;

    std::vector<uint8_t> buffer;
    if (stored == unpacked) {
        buffer.assign(data, data + stored);
    } else {
        buffer.resize(unpacked + 16);
        int64_t got = LzDecompress(data, buffer.data(), stored, buffer.size());
        if (got != static_cast<int64_t>(unpacked)) return 0;
        buffer.resize(unpacked);
    }

    CMemFile file(1024);
    file.Attach(buffer.data(), buffer.size());
    CArchive ar(&file, CArchive::load);
    int32_t version = 0;
    ar >> version;
    if (ar.Failed()) {
        file.Detach();
        return 0;
    }
    // The packet's version becomes the one later loads go by; a grid section
    // of another version is not read and the grid stays as it is.
    const int32_t previousVersion = g_archiveVersion;
    g_archiveVersion = version;
    if (version != 1) {
        file.Detach();
        return 1;
    }
    LoadSection(ar);
    const bool ok = !ar.Failed();
    if (ok)
        ReapplyScroll();
    else
        g_archiveVersion = previousVersion;
    file.Detach();
    return ok ? 1 : 0;
}

std::string CMap::BuildPacket(bool compress) const
{
    CMemFile file(1024);
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<int32_t>(1);
        StoreSection(ar);
    }
    const uint8_t* raw = file.GetBuffer();
    const size_t rawLength = file.GetLength();
    std::string packet(kPacketHeaderBytes, '\0');
    packet[0] = 3;
    size_t packedLength = 0;
    std::vector<uint8_t> packed;
    if (compress) {
        packed.resize(rawLength + kLzCompressSlack);
        packedLength = LzCompress(raw, packed.data(), rawLength);
    }
    if (packedLength > 0) {
        PutU32(packet, 6, static_cast<uint32_t>(packedLength));
        packet.append(reinterpret_cast<const char*>(packed.data()), packedLength);
    } else {
        PutU32(packet, 6, static_cast<uint32_t>(rawLength));
        packet.append(reinterpret_cast<const char*>(raw), rawLength);
    }
    PutU32(packet, 10, static_cast<uint32_t>(rawLength));
    return packet;
}
