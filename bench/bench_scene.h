// A busy battlefield for the drawing benchmarks: terrain of random tiles,
// selected warriors with a made-up figure on the cells of the view, and
// effects in flight with a made-up animation.  No file is read.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "battlefield/effect.h"
#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "platform/text.h"
#include "units/player.h"
#include "units/unit_draw.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace bench {

// A 32 x 32 tile of random colour indices below n.
inline CPix RandomPix(std::mt19937& rng, int n)
{
    std::vector<uint8_t> px(32 * 32);
    for (uint8_t& p : px) p = uint8_t(rng() % n);
    CPix pix;
    pix.Create(32, 32, px.data(), 32, nullptr, PIX_RAW);
    return pix;
}

// Tiles 1..tiles of random pixels in a random palette, and every cell of the
// battlefield (its size as set) one of them.  Needs the pixel tables built.
inline void RandomTerrain(std::mt19937& rng, int tiles)
{
    TerrainSet& ts = g_terrainSet;
    for (int i = 0; i < 256; ++i) ts.m_tilePal.SetEntry(i, int(rng() % 256), int(rng() % 256), int(rng() % 256));
    ts.m_itemPal = ts.m_tilePal;
    ts.MakeShades();
    ts.RebuildColours();
    for (int c = 1; c <= tiles; ++c) {
        ts.m_tiles[c].m_pix = RandomPix(rng, 256);
        ts.m_tiles[c].SetColourRgb(rng() & 0xFFFFFF);
    }
    for (int x = 0; x < g_map.m_width; ++x)
        for (int y = 0; y < g_map.m_height; ++y) g_map.m_tiles[MapIndex(x, y)] = uint16_t(1 + rng() % tiles);
}

// A 24 x 32 figure in 8 directions, magenta parts for the owner's colour.
inline CAnimPix& WarriorArt()
{
    static CAnimPix anim;
    static CPal pal;
    if (anim.FrameCount() > 0) return anim;
    for (int i = 0; i < 256; ++i) pal.SetEntry(i, i, 255 - i, (i * 7) & 255);
    pal.SetEntry(0, 0, 0, 0);
    pal.SetEntry(200, 255, 0, 255);
    anim.SetPalette(&pal, false);
    anim.SetLayout(0, 8, 8, 1, 100);
    for (int d = 0; d < 8; ++d) {
        std::vector<uint8_t> px(24 * 32, 0);
        for (int y = 2; y < 30; ++y)
            for (int x = 12 - y / 4; x < 12 + y / 4; ++x) px[y * 24 + x] = uint8_t(y % 3 == 0 ? 200 : 20 + d * 10 + x);
        CPix pix;
        pix.Create(24, 32, px.data(), 24, nullptr, PIX_RLE);
        pix.m_hotX = 12;
        pix.m_hotY = 24;
        anim.Frames().push_back(std::move(pix));
    }
    return anim;
}

inline plat::Font*& WarriorLabelFont()
{
    static plat::Font* font = nullptr;
    return font;
}

inline UnitDrawContext WarriorsContext()
{
    UnitDrawContext c;
    c.localPlayer = 1;
    c.battle = true;
    c.labelFont = WarriorLabelFont();
    return c;
}

// `count` selected warriors of player 1 (each with its sprite, circle,
// health bar, armed box, rank chevrons and group number) in the middle of
// the cells of the view, row by row from its top-left cell.
inline void PlaceWarriors(int count)
{
    SetDefaultPlayerColours();
    SetUnitDrawContextProvider(&WarriorsContext);
    if (!WarriorLabelFont())
        WarriorLabelFont() = plat::CreateFont(-10, 0, plat::FW_NORMAL, false, false, false, "Small Fonts");
    for (int i = 0; i < count; ++i) {
        auto* w = new CWarrior;
        w->player_id = 1;
        w->health_max = 100;
        w->health_curr = static_cast<uint8_t>(1 + i % 100);
        w->flags = UNIT_SELECTED | (uint32_t(i % 4) << 11);
        w->group = static_cast<uint8_t>(i % 10);
        w->reaction_mode = static_cast<uint8_t>(i % 5);
        w->weapon_range = 96;
        w->heading = static_cast<uint8_t>(i * 32);
        w->SetArt(&WarriorArt());
        g_unitTable.PutUnitAt(i + 1, w);
        w->SetPos((g_map.m_scrollX + i % 20) * kCellPixels + 16, (g_map.m_scrollY + i / 20) * kCellPixels + 16);
    }
}

// The effects' directional art type: 13 stored directions x 4 frames of a
// 16 x 16 dot, played once.
constexpr int kEffectArt = 29;

inline CAnimPix* MakeEffectArt()
{
    auto* pal = new CPal;
    for (int i = 1; i < 256; ++i) pal->SetEntry(i, 255, i, 255 - i);
    pal->MarkNearColours(PAL_TRANSPARENT, 0, 0, 0, 8);
    auto* a = new CAnimPix;
    a->SetPalette(pal, true);
    a->SetLayout(ANIM_ONCE | ANIM_MIRROR_X, 24, 13, 4, 60);
    std::vector<uint8_t> px(16 * 16);
    for (int f = 0; f < 13 * 4; ++f) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int dx = x - 8 + f % 3, dy = y - 8;
                px[static_cast<size_t>(y * 16 + x)] = dx * dx + dy * dy < 30 ? static_cast<uint8_t>(10 + f) : 0;
            }
        a->Frames().emplace_back();
        a->Frames().back().Create(16, 16, px.data(), 16, pal, PIX_RLE);
        a->Frames().back().m_hotX = a->Frames().back().m_hotY = 8;
    }
    return a;
}

// Fills `pairs` low and `pairs` high effect slots (at most 255 each) with
// effects that start at points spread over the 640 x 480 screen and fly far
// away (pixel trails, thick lines and directional animations with trails),
// then moves *now on by a 20 ms step and runs the step that starts them.
// The caller's effect clock reads *now.
inline void LaunchEffects(int pairs, int* now)
{
    g_effectList.Reset();
    g_effectList.art[kEffectArt] = MakeEffectArt();
    g_randomSeed = 21;
    for (int i = 0; i < pairs; ++i) {
        const int sx = 20 + (i * 37) % 600, sy = 20 + (i * 53) % 440;
        const int kind = i % 3 == 0 ? 1 : (i % 3 == 1 ? 3 : 5);
        const int length = kind == 1 ? 4 : (kind == 3 ? 6 : 2);
        g_effectList.Launch(new CEffect, sx, sy, sx + 2000, sy + 1500 + i, kind, kEffectArt, 0, 0, 0, 0, -1,
                            MakePixel16(255, 255, 0), MakePixel16(255, 0, 0), length, 4, 100, 0, 0, 1, 0, 0, 0);
        g_effectList.LaunchEx(new CEffect, sy, sx, sy + 1500 + i, sx + 2000, 0, 4000, kind == 5 ? 6 : kind,
                              kEffectArt, 0, 0, 0, 0, -1, MakePixel16(0, 255, 255), MakePixel16(0, 0, 255), length, 4,
                              150, 0, 0, 100, 1, 0, 0, 0, -1);
    }
    *now += 20;
    g_effectList.UpdateAll(*now);
}

}  // namespace bench
