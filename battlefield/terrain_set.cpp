// Terrain sets: classes, the set entry of a .TER Datafile, the build from
// source pictures and Desc.TXT, and item names.

#include "battlefield/terrain_set.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/datafile.h"
#include "engine/messages.h"
#include "engine/strings.h"
#include "platform/files.h"
#include "platform/msgbox.h"

IMPLEMENT_SERIAL(CTerrainInfo, CObject, 1)
IMPLEMENT_SERIAL(CTerrainTile, CObject, 1)
IMPLEMENT_SERIAL(CTerrainItemTile, CObject, 1)

TerrainSet g_terrainSet;

namespace {

std::string g_dataDir;
bool g_dataDirSet = false;

// Longest info or set name kept.
constexpr size_t kMaxNameLength = 63;

uint16_t RgbTo16(uint32_t rgb)
{
    return MakePixel16((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A 16-bit pixel widened back to 0x00RRGGBB through the screen format's
// masks and shifts (the bits below each channel's precision are 0).
uint32_t WidenTo24(uint16_t pixel)
{
    const PixelFormat& f = g_pixelFormat;
    auto channel = [pixel](const PixelChannel& c) { return (((pixel & c.mask) >> c.shift) << c.precision) & 0xFF; };
    return (channel(f.red) << 16) | (channel(f.green) << 8) | channel(f.blue);
}

// A source that is not there, named as the system writes its path.
void ShowMissing(const std::string& path)
{
    plat::MessageBox("Missing " + plat::ResolvePath(path) + ".", "Grimvast",
                     plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

std::string MapsPath(const std::string& fileName)
{
    return GetTerrainDataDirectory() + "\\Maps\\" + fileName;
}

// Mean colour (0x00RRGGBB) of the pixels of a block whose palette flags are
// not exactly the transparent flag.
uint32_t AverageRgb(const uint8_t* pixels, int width, int height, int pitch, const CPal& pal)
{
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const PalEntry& e = pal.Entry(pixels[y * pitch + x]);
            if (e.flags == PAL_TRANSPARENT) continue;
            r += e.red;
            g += e.green;
            b += e.blue;
            ++n;
        }
    if (n == 0) return 0;
    return static_cast<uint32_t>(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

// A picture held by a set: at most one cell in size.
bool PictureFitsCell(const CPix& pix)
{
    return pix.Width() >= 0 && pix.Height() >= 0 && pix.Width() <= kTerrainCellPixels &&
           pix.Height() <= kTerrainCellPixels;
}

}  // namespace

// ---------------------------------------------------------------- classes

CTerrainInfo::CTerrainInfo() { Reset(); }

void CTerrainInfo::Reset()
{
    m_name.clear();
    std::memset(m_cost, 100, sizeof m_cost);
    m_flags = 0;
}

void CTerrainInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_name;
        ar.Write(m_cost, sizeof m_cost);
        ar << m_flags;
    } else if (g_archiveVersion == 1) {
        ar >> m_name;
        ar.Read(m_cost, sizeof m_cost);
        ar >> m_flags;
    }
}

void CTerrainTile::Reset()
{
    m_pix.Clear();
    m_rgb = 0;
    m_colour = 0;
    m_info = 0;
    m_drawMode = 0;
}

void CTerrainTile::SetColourRgb(uint32_t rgb)
{
    m_rgb = rgb & 0xFFFFFF;
    m_colour = RgbTo16(m_rgb);
}

void CTerrainTile::Serialize(CArchive& ar)
{
    m_pix.Serialize(ar);
    if (ar.IsStoring()) {
        ar << WidenTo24(m_colour) << m_info << m_drawMode;
    } else if (g_archiveVersion == 1) {
        uint32_t rgb = 0;
        ar >> rgb >> m_info >> m_drawMode;
        SetColourRgb(rgb);
    }
}

void CTerrainItemTile::Reset()
{
    m_pix.Clear();
    m_rgb = 0;
    m_colour = 0;
    m_info = 0;
    m_kind = 0;
    m_joinLeft = m_joinUp = m_joinRight = m_joinDown = 0;
    m_triggerValue = 255;
    m_replacement = 0;
    m_drawMode = 0;
}

namespace {
TerrainItemTriggerFn g_itemTrigger = nullptr;
}  // namespace

void InstallTerrainItemTrigger(TerrainItemTriggerFn fn) { g_itemTrigger = fn; }

// The effects lie above the ground; a program that never installed their
// trigger has a wiring fault.
int CTerrainItemTile::Trigger(int x, int y, int unitId)
{
    if (!g_itemTrigger) {
        std::fprintf(stderr, "battlefield: a terrain item was set off before the effects' trigger was installed "
                             "(InstallTerrainItemTrigger)\n");
        std::abort();
    }
    return g_itemTrigger(*this, x, y, unitId);
}

void CTerrainItemTile::SetColourRgb(uint32_t rgb)
{
    m_rgb = rgb & 0xFFFFFF;
    m_colour = RgbTo16(m_rgb);
}

void CTerrainItemTile::Serialize(CArchive& ar)
{
    m_pix.Serialize(ar);
    if (ar.IsStoring()) {
        ar << WidenTo24(m_colour) << m_info << m_kind << m_joinLeft << m_joinUp << m_joinRight << m_joinDown
           << m_triggerValue << m_replacement << m_drawMode;
    } else if (g_archiveVersion == 1) {
        uint32_t rgb = 0;
        ar >> rgb >> m_info >> m_kind >> m_joinLeft >> m_joinUp >> m_joinRight >> m_joinDown >>
            m_triggerValue >> m_replacement >> m_drawMode;
        SetColourRgb(rgb);
    }
}

// ---------------------------------------------------------------- the set

TerrainSet::TerrainSet() { Reset(); }

void TerrainSet::ClearTiles()
{
    // Every tile and item, so that nothing of the previous set survives a build.
    for (CTerrainTile& t : m_tiles) t.Reset();
    for (CTerrainItemTile& i : m_items) i.Reset();
}

void TerrainSet::Reset()
{
    for (CTerrainInfo& i : m_infos) i.Reset();
    ClearTiles();
    m_tilePal = CPal();
    m_itemPal = CPal();
    for (int k = 0; k < kTerrainShadeCount; ++k) {
        m_tileShades[k] = CPal();
        m_itemShades[k] = CPal();
    }
    for (CPix& g : m_gradients) g.Clear();
    m_name.clear();
}

void TerrainSet::MakeShades()
{
    for (int k = 0; k < kTerrainShadeCount; ++k) {
        m_tileShades[k] = m_tilePal;
        m_itemShades[k] = m_itemPal;
        if (k > 0) {
            m_tileShades[k].ShiftAllColours(0, -10 * k, -20 * k);
            m_itemShades[k].ShiftAllColours(0, -10 * k, -20 * k);
        }
    }
}

void TerrainSet::RebuildColours()
{
    m_tilePal.RebuildPixels();
    m_itemPal.RebuildPixels();
    for (int k = 0; k < kTerrainShadeCount; ++k) {
        m_tileShades[k].RebuildPixels();
        m_itemShades[k].RebuildPixels();
    }
    for (CTerrainTile& t : m_tiles) t.SetColourRgb(t.m_rgb);
    for (CTerrainItemTile& i : m_items) i.SetColourRgb(i.m_rgb);
}

void TerrainSet::TakeFrom(TerrainSet& other)
{
    for (int i = 0; i < kTerrainInfoCount; ++i) m_infos[i] = std::move(other.m_infos[i]);
    for (int i = 0; i < kTerrainTileCount; ++i) m_tiles[i] = std::move(other.m_tiles[i]);
    for (int i = 0; i < kTerrainItemCount; ++i) m_items[i] = std::move(other.m_items[i]);
    m_tilePal = other.m_tilePal;
    m_itemPal = other.m_itemPal;
    for (int k = 0; k < kTerrainShadeCount; ++k) {
        m_tileShades[k] = other.m_tileShades[k];
        m_itemShades[k] = other.m_itemShades[k];
    }
    for (int i = 0; i < kTerrainGradientCount; ++i) m_gradients[i] = std::move(other.m_gradients[i]);
    m_name = std::move(other.m_name);
}

void TerrainSet::StoreEntry(CArchive& ar) const
{
    ar << static_cast<int32_t>(1);
    ar << m_name;
    const_cast<CPal&>(m_tilePal).Serialize(ar);
    const_cast<CPal&>(m_itemPal).Serialize(ar);
    for (const CTerrainInfo& i : m_infos) const_cast<CTerrainInfo&>(i).Serialize(ar);
    for (const CTerrainTile& t : m_tiles) const_cast<CTerrainTile&>(t).Serialize(ar);
    for (const CTerrainItemTile& i : m_items) const_cast<CTerrainItemTile&>(i).Serialize(ar);
    for (const CPix& g : m_gradients) const_cast<CPix&>(g).Serialize(ar);
}

bool TerrainSet::LoadEntry(CArchive& ar)
{
    // The entry's version governs its own reading; a refused entry leaves the
    // archive version that later loads go by as it was.
    const int32_t previousVersion = g_archiveVersion;
    const bool ok = LoadEntryBody(ar);
    if (!ok) g_archiveVersion = previousVersion;
    return ok;
}

bool TerrainSet::LoadEntryBody(CArchive& ar)
{
    int32_t version = 0;
    ar >> version;
    if (ar.Failed() || version != 1) return false;
    g_archiveVersion = version;
    ar >> m_name;
    if (ar.Failed() || m_name.size() > kMaxNameLength) return false;
    m_tilePal.Serialize(ar);
    m_itemPal.Serialize(ar);
    for (CTerrainInfo& i : m_infos) {
        i.Serialize(ar);
        if (ar.Failed() || i.m_name.size() > kMaxNameLength) return false;
    }
    for (CTerrainTile& t : m_tiles) {
        t.Serialize(ar);
        if (ar.Failed() || t.m_info >= kTerrainInfoCount || !PictureFitsCell(t.m_pix)) return false;
    }
    for (CTerrainItemTile& i : m_items) {
        i.Serialize(ar);
        if (ar.Failed() || i.m_info >= kTerrainInfoCount || !PictureFitsCell(i.m_pix)) return false;
    }
    for (CPix& g : m_gradients) {
        g.Serialize(ar);
        if (ar.Failed() || !PictureFitsCell(g)) return false;
    }
    return !ar.Failed();
}

// ---------------------------------------------------------------- names and paths

void SetTerrainDataDirectory(const std::string& dir)
{
    g_dataDir = dir;
    g_dataDirSet = true;
}

std::string GetTerrainDataDirectory()
{
    if (!g_dataDirSet) return plat::ProgramDirectory() + "\\data";
    return g_dataDir;
}

namespace {

// A name made fit to be one component of a path: separators and control
// characters become '_'.
std::string PathSafe(std::string name)
{
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    return name;
}

}  // namespace

std::string TerrainEntryName(const std::string& setName) { return setName.substr(0, 4); }

std::string TerrainSourcePrefix(const std::string& setName)
{
    std::string prefix = setName.substr(0, 4);
    for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return PathSafe(prefix);
}

std::string TerrainFilePath(const std::string& fileName) { return MapsPath(PathSafe(fileName) + ".TER"); }

std::string GetTerrainItemName(int item)
{
    if (item >= 1 && item <= 32) return "Wall";
    switch (item) {
    case 33: return "Bribe";
    case 34: case 35: case 36: case 46: case 47: case 48: case 58: case 59: return "Barrier";
    case 37: case 38: case 39: case 40: case 41: return "Mine";
    case 43: return "Powerpack";
    case 44: return "Glue";
    case 45: return "Oil";
    case 49: return "Vehicle Equip.";
    case 50: return "First Aid";
    case 51: return "Credits";
    case 52: return "Repair";
    case 53: return "Warrior Equip.";
    case 54: return "Duplicator";
    case 130: case 131: case 132: return "Ore";
    default: break;
    }
    if (item < 0 || item >= kTerrainItemCount) return "";
    switch (g_terrainSet.m_items[item].Kind()) {
    case 0: return "";
    case 1: case 2: case 3: case 4: case 5: return "Hazard";
    case 6: return "Trigger";
    case 7: return "Ammo";
    case 8: return "First Aid";
    case 9: return "Repair";
    case 10: return "Duplicator";
    case 11: return "Credits";
    case 12: return "Warrior Equip.";
    case 13: return "Powerpack";
    case 14: return "Bribe";   // it bribes the nearest unit of another player
    case 15: return "Vehicle Equip.";
    default: return "";
    }
}

// ---------------------------------------------------------------- Desc.TXT

namespace {

// A reader over Desc.TXT with the C library's scanf rules for the few
// patterns the file uses.
class DescReader {
public:
    DescReader(const char* text, size_t length) : m_p(text), m_end(text + length) {}

    bool AtEnd() const { return m_p >= m_end; }

    void SkipSpace()
    {
        while (m_p < m_end && std::isspace(static_cast<unsigned char>(*m_p))) ++m_p;
    }
    // White space, then every line beginning with '#'.
    void SkipToRecord()
    {
        SkipSpace();
        while (m_p < m_end && *m_p == '#') {
            while (m_p < m_end && *m_p != '\n') ++m_p;
            SkipSpace();
        }
    }
    // " %[^:]:" - a non-empty text up to a colon (kept up to maxLength).
    bool ReadLabel(std::string* out, size_t maxLength)
    {
        SkipSpace();
        const char* start = m_p;
        while (m_p < m_end && *m_p != ':') ++m_p;
        if (m_p >= m_end || m_p == start) return false;
        if (out) out->assign(start, std::min(static_cast<size_t>(m_p - start), maxLength));
        ++m_p;  // the colon
        return true;
    }
    // " %d"
    bool ReadInt(int* out)
    {
        SkipSpace();
        const char* p = m_p;
        bool neg = false;
        if (p < m_end && (*p == '-' || *p == '+')) neg = *p++ == '-';
        if (p >= m_end || !std::isdigit(static_cast<unsigned char>(*p))) return false;
        int64_t v = 0;
        while (p < m_end && std::isdigit(static_cast<unsigned char>(*p))) {
            v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX + int64_t{1});
            ++p;
        }
        v = neg ? -v : v;
        *out = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        m_p = p;
        return true;
    }
    // " %x" (an optional 0x prefix)
    bool ReadHex(uint32_t* out)
    {
        SkipSpace();
        const char* p = m_p;
        if (m_end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && m_end - p > 2 &&
            std::isxdigit(static_cast<unsigned char>(p[2])))
            p += 2;
        if (p >= m_end || !std::isxdigit(static_cast<unsigned char>(*p))) return false;
        uint32_t v = 0;
        while (p < m_end && std::isxdigit(static_cast<unsigned char>(*p))) {
            int c = std::tolower(static_cast<unsigned char>(*p));
            v = (v << 4) | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            ++p;
        }
        *out = v;
        m_p = p;
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
};

uint8_t ToByte(int v) { return static_cast<uint8_t>(v); }

}  // namespace

bool ParseTerrainDesc(const char* text, size_t length, TerrainSet& set, TerrainDescResult& out)
{
    for (int i = 0; i < kTerrainItemCount; ++i) {
        out.joinGroup[i] = -1;
        out.itemListed[i] = false;
    }
    out.infoCount = 0;
    out.itemCount = 0;
    DescReader r(text, length);

    // Terrain infos: "<label>: <count>", then entries until one whose index is
    // count - 1 or more.
    r.SkipToRecord();
    int count = 0;
    if (!r.ReadLabel(nullptr, 0) || !r.ReadInt(&count)) return false;
    out.infoCount = count;
    if (count > 0) {
        for (;;) {
            r.SkipToRecord();
            std::string name;
            int index = 0;
            if (!r.ReadLabel(&name, kMaxNameLength) || !r.ReadInt(&index)) return false;
            int cost[kMoveModeCount];
            int flags = 0;
            for (int& c : cost)
                if (!r.ReadInt(&c)) return false;
            if (!r.ReadInt(&flags)) return false;
            if (index >= 0 && index < kTerrainInfoCount) {
                CTerrainInfo& info = set.m_infos[index];
                info.m_name = name;
                for (int m = 0; m < kMoveModeCount; ++m) info.m_cost[m] = ToByte(cost[m]);
                info.m_flags = flags;
            }
            if (index >= count - 1) break;
        }
    }

    // Items: "<label>: <count>", then lines of eight values while the last
    // item number read is below the count.
    r.SkipToRecord();
    if (r.AtEnd()) return true;  // a file of infos only
    int itemCount = 0;
    if (!r.ReadLabel(nullptr, 0) || !r.ReadInt(&itemCount)) return false;
    itemCount = std::clamp(itemCount, 0, kTerrainItemCount - 1);
    out.itemCount = itemCount;
    int last = -1;
    while (last < itemCount) {
        r.SkipToRecord();
        if (r.AtEnd()) return true;
        int v[7];
        uint32_t colour = 0;
        for (int& x : v)
            if (!r.ReadInt(&x)) return false;
        if (!r.ReadHex(&colour)) return false;
        const int n = std::clamp(v[0], 0, itemCount);
        CTerrainItemTile& item = set.m_items[n];
        if (v[1] >= 0 && v[1] < kTerrainInfoCount) item.m_info = ToByte(v[1]);
        item.m_kind = ToByte(v[2]);
        out.joinGroup[n] = v[3];
        out.itemListed[n] = true;
        item.m_triggerValue = ToByte(v[4]);
        item.m_replacement = ToByte(v[5]);
        item.m_drawMode = ToByte(v[6]);
        item.SetColourRgb(colour);
        last = n;
    }
    return true;
}

// ---------------------------------------------------------------- build

namespace {

// Tile info pairs (first, second) of the rows of Base.PCX.
constexpr int kRowInfos[20][2] = {
    {1, 2}, {1, 2}, {3, 2}, {3, 2}, {4, 3}, {4, 3}, {5, 2}, {5, 2}, {7, 2}, {2, 2},
    {7, 2}, {2, 2}, {2, 2}, {2, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6},
};
constexpr int kTileRows = 20;

bool TakesSecondInfo(int p)
{
    return p == 2 || p == 3 || p == 8 || p == 10 || p == 15 || p == 19;
}

void SetTileInfos(TerrainSet& set, std::initializer_list<int> tiles, int info)
{
    for (int t : tiles) set.m_tiles[t].m_info = ToByte(info);
}

void ApplyFixedInfos(TerrainSet& set, int row)
{
    if (row == 9) {
        SetTileInfos(set, {237, 246, 249, 252, 259, 261, 263, 265, 268, 270, 272, 274}, 6);
        for (int t = 275; t <= 280; ++t) set.m_tiles[t].m_info = 6;
    } else if (row == 11) {
        SetTileInfos(set, {293, 302, 305, 308, 315, 317, 319, 321, 324, 326, 328, 330}, 6);
        for (int t = 331; t <= 336; ++t) set.m_tiles[t].m_info = 6;
    } else if (row == 13) {
        SetTileInfos(set, {337, 340, 345, 346, 347, 348, 373, 374, 375, 376}, 7);
        SetTileInfos(set, {349, 352, 353, 356, 388, 389}, 1);
    }
}

// A source sheet of 32 x 32 cells as read from its PCX file.
struct Sheet {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    uint8_t pal[768];
    const uint8_t* Cell(int col, int row) const
    {
        return pixels.data() + static_cast<size_t>(row) * kTerrainCellPixels * w + col * kTerrainCellPixels;
    }
};

// Reads the sheet at `path`; a missing one is reported as missing, a
// damaged one with the reason, and either gives false.
bool ReadSheet(const std::string& path, Sheet& sheet)
{
    std::string why;
    const int result = ReadPcxFile(path, &sheet.w, &sheet.h, &sheet.pixels, sheet.pal, &why);
    if (result == 0) return true;
    if (result == 1 && !plat::FileExists(path))
        ShowMissing(path);
    else
        ShowFileError(path, why);
    return false;
}

void BuildTiles(TerrainSet& set, const std::string& path)
{
    Sheet sheet;
    if (!ReadSheet(path, sheet)) return;
    const int w = sheet.w, h = sheet.h;
    set.m_tilePal.SetRgbTable(sheet.pal);
    // Only whole 32 x 32 blocks inside the picture, and only rows that the
    // info table covers.
    const int rows = std::min(h / kTerrainCellPixels, kTileRows);
    const int cols = std::min(w / kTerrainCellPixels, kTilesPerSheetRow);
    if (rows == 0 || cols == 0)
        ShowFileError(path, FormatString("its %d x %d pixels hold no whole 32 x 32 tile", w, h));
    for (int row = 0; row < rows; ++row) {
        for (int p = 1; p <= cols; ++p) {
            const int code = row * kTilesPerSheetRow + p;
            CTerrainTile& tile = set.m_tiles[code];
            const uint8_t* block = sheet.Cell(p - 1, row);
            tile.m_pix.Create(kTerrainCellPixels, kTerrainCellPixels, block, w, &set.m_tilePal, PIX_RAW);
            tile.SetColourRgb(AverageRgb(block, kTerrainCellPixels, kTerrainCellPixels, w, set.m_tilePal));
            tile.m_info = ToByte(kRowInfos[row][TakesSecondInfo(p) ? 1 : 0]);
        }
        ApplyFixedInfos(set, row);
    }
}

void BuildItems(TerrainSet& set, const std::string& path, const TerrainDescResult& desc)
{
    Sheet sheet;
    if (!ReadSheet(path, sheet)) return;
    const int w = sheet.w, h = sheet.h;
    set.m_itemPal.SetRgbTable(sheet.pal);
    set.m_itemPal.MarkNearColours(PAL_TRANSPARENT, 255, 0, 255, 8);
    for (int n = 1; n < kTerrainItemCount; ++n) {
        if (!desc.itemListed[n]) continue;
        const int col = (n - 1) % kItemsPerSheetRow, row = (n - 1) / kItemsPerSheetRow;
        // Blocks beyond the sheet have no picture.
        if ((col + 1) * kTerrainCellPixels > w || (row + 1) * kTerrainCellPixels > h) continue;
        set.m_items[n].m_pix.Create(kTerrainCellPixels, kTerrainCellPixels, sheet.Cell(col, row), w, &set.m_itemPal,
                                    PIX_RLE);
    }
}

void BuildJoins(TerrainSet& set, const TerrainDescResult& desc)
{
    auto same = [&](int n, int other) -> uint8_t {
        other = std::clamp(other, 0, kTerrainItemCount - 1);
        return desc.joinGroup[other] == desc.joinGroup[n] ? ToByte(other) : 0;
    };
    for (int n = 1; n < kTerrainItemCount; ++n) {
        if (desc.joinGroup[n] <= 0) continue;
        CTerrainItemTile& item = set.m_items[n];
        item.m_joinLeft = same(n, n - 1);
        item.m_joinRight = same(n, n + 1);
        item.m_joinUp = same(n, n - kItemsPerSheetRow);
        item.m_joinDown = same(n, n + kItemsPerSheetRow);
    }
}

bool BuildGradients(TerrainSet& set)
{
    const std::string path = MapsPath("gradients.pcx");
    Sheet sheet;
    if (!ReadSheet(path, sheet)) return false;
    CPal gradientPal;
    gradientPal.SetRgbTable(sheet.pal);
    if (sheet.h < kTerrainCellPixels) return true;
    const int count = std::min(sheet.w / kTerrainCellPixels, kTerrainGradientCount);
    for (int i = 0; i < count; ++i)
        set.m_gradients[i].Create(kTerrainCellPixels, kTerrainCellPixels, sheet.Cell(i, 0), sheet.w, &gradientPal,
                                  PIX_RAW);
    return true;
}

}  // namespace

int TerrainSet::BuildFromSources(const std::string& setName)
{
    const std::string name4 = TerrainSourcePrefix(setName);
    ClearTiles();
    const std::string descPath = MapsPath(name4 + "Desc.TXT");
    std::vector<uint8_t> text;
    if (name4.empty() || !plat::ReadWholeFile(descPath, text)) {
        ShowMissing(descPath);
    } else {
        auto desc = std::make_unique<TerrainDescResult>();
        ParseTerrainDesc(reinterpret_cast<const char*>(text.data()), text.size(), *this, *desc);
        BuildTiles(*this, MapsPath(name4 + "Base.PCX"));
        BuildItems(*this, MapsPath(name4 + "Item.PCX"), *desc);
        BuildJoins(*this, *desc);
    }
    m_name = setName.substr(0, std::min(setName.size(), kMaxNameLength));
    const bool gradients = BuildGradients(*this);
    MakeShades();
    // A set without a single ground tile cannot draw a battlefield: that is
    // a failed build (and is not saved), whatever else was found.
    const bool anyTile =
        std::any_of(std::begin(m_tiles), std::end(m_tiles), [](const CTerrainTile& t) { return !t.m_pix.IsEmpty(); });
    return gradients && anyTile ? 1 : 0;
}

int TerrainSet::Save(const std::string& fileName, const std::string& setName, bool replaceFile)
{
    const std::string key = TerrainEntryName(setName);
    if (key.empty() || fileName.empty()) return 0;
    g_archiveVersion = 1;
    CMemFile mf(1024);
    {
        CArchive ar(&mf, CArchive::store);
        StoreEntry(ar);
        if (ar.Failed()) return 0;
    }
    const std::string path = TerrainFilePath(fileName);
    // The new version (the set alone, or added to the sets already there)
    // goes beside the old file and is renamed over it only when every write
    // succeeded, so that a failure on the way leaves the old file as it was.
    // A missing file counts as empty.
    Datafile df;
    if (df.OpenReplacement(path, !replaceFile) < 0) return 0;
    if (!df.AddFromMemFile(key.c_str(), &mf, 1, 0, 0) || !df.Commit(1)) {
        df.CloseNoSort();
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- loading

namespace {

// Reads a set's entry of an open archive into `into`; false when it is
// malformed (`into` may then be partly overwritten).
bool ReadSetEntry(Datafile& df, DatafileEntry* entry, TerrainSet& into)
{
    CMemFile mf(1024);
    if (!df.ReadToMemFile(entry, &mf)) return false;
    uint8_t* buffer = mf.GetBuffer();
    bool ok;
    {
        CArchive ar(&mf, CArchive::load);
        ok = into.LoadEntry(ar);
    }
    mf.Detach();
    delete[] buffer;
    return ok;
}

// Reads the set's entry from an open archive into g_terrainSet; false when
// the entry is missing or malformed (g_terrainSet unchanged then).
bool LoadFromDatafile(Datafile& df, const std::string& key)
{
    DatafileEntry* entry = df.Find(key.c_str());
    if (!entry) return false;
    auto scratch = std::make_unique<TerrainSet>();
    if (!ReadSetEntry(df, entry, *scratch)) return false;
    scratch->MakeShades();
    g_terrainSet.TakeFrom(*scratch);
    return true;
}

}  // namespace

namespace {

TerrainWaitCursorFn g_waitCursor = nullptr;

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor()
    {
        if (g_waitCursor) g_waitCursor(1);
    }
    ~WaitCursor()
    {
        if (g_waitCursor) g_waitCursor(-1);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void SetTerrainWaitCursorHandler(TerrainWaitCursorFn fn) { g_waitCursor = fn; }

int LoadTerrainSet(const std::string& fileName, const std::string& setName)
{
    const std::string key = TerrainEntryName(setName);
    if (key.empty() || fileName.empty()) return 0;
    WaitCursor wait;
    Datafile df;
    const std::string path = TerrainFilePath(fileName);
    int opened = df.Open(path, "rb");
    // A file that is there but cannot be opened as a Datafile has been
    // reported by the open; it is replaced by the rebuilt set below, so that
    // the damage is not met again on every load.
    const bool damaged = opened < 0 && plat::FileExists(path);
    if (opened < 1) {
        df.CloseNoSort();
        opened = df.Open(MapsPath("MAIN.TER"), "rb");
    }
    if (opened >= 1) {
        const bool loaded = LoadFromDatafile(df, key);
        df.CloseNoSort();
        if (loaded) return 1;
    }
    if (!g_terrainSet.BuildFromSources(setName)) return 0;
    return g_terrainSet.Save(fileName, setName, damaged);
}

int LoadTerrainSet(const std::string& setName)
{
    return LoadTerrainSet(setName, setName);
}

bool IsTerrainFile(const std::string& path)
{
    Datafile df;
    if (df.Open(path, "rb") < 1) return false;
    const int version = g_archiveVersion;
    auto scratch = std::make_unique<TerrainSet>();
    bool ok = true;
    for (int i = 0; i < df.GetCount() && ok; ++i) {
        scratch->Reset();
        ok = ReadSetEntry(df, df.GetEntry(i), *scratch);
    }
    df.CloseNoSort();
    g_archiveVersion = version;
    return ok;
}
