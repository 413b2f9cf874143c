/*
 * Shows the end of a battle: a picture and a looping animation for victory or defeat, with the
 * closing texts and the score table on top. Open winds up the battlefield, loads the art, starts
 * the music and restarts the clock in g_gameDoc, which DrawArt uses to pick the frame and Expired
 * to leave the battle. Close drops the art and stops the stream, and DrawArt draws nothing until
 * the next Open. Effects, units, sound and folders are reached through a services object that
 * SetServices can replace.
 */
#include "shell/result_screen.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/view.h"
#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "engine/sound_manager.h"
#include "platform/text.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_table.h"

namespace {

const StringTableEntries kResultStrings{
    {kStrRank, "Rank"},         {kStrName, "Name"},           {kStrWarrior, "Warrior"},
    {kStrVehicle, "Vehicle"},   {kStrBuilding, "Building"},   {kStrKillLoss, "kill / loss"},
    {kStrAlly, "Ally"},
};
constexpr unsigned kStrScoreHead = 62163;

// The whole picture is marked for the first half second, then only the
// animation's frame.
constexpr int kFullRedrawTime = 500;
constexpr int kRowTop = 257;
constexpr int kRowStep = 27;
// Kill points per rank of the winner's title.
constexpr int kPointsPerRank = 250;
// The victory text, word-wrapped and centred under the winner's rank.
constexpr int kTextLeft = 50, kTextTop = 175, kTextRight = 590, kTextBottom = 200;
constexpr int kTextLineStep = 16;

// Red goes into the lowest byte: Rgb(0xC8, 0xE6, 0xFF) gives 0x00FFE6C8, the heading colour.
// Nothing is masked, so each part must lie in 0..255.
uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// A player's colour (kept in the screen's format) for text.
uint32_t PlayerTextColour(int player)
{
    // The channels are unpacked by g_pixelFormat, so it must describe the same format the colour
    // was stored in.
    const uint16_t c = GetPlayer(player).color;
    return Rgb(PixelChannel8(c, g_pixelFormat.red), PixelChannel8(c, g_pixelFormat.green),
               PixelChannel8(c, g_pixelFormat.blue));
}

// Text in `colour` (0x00BBGGRR) that reads on whatever the picture shows
// under it, the animation's bright frames too: a black outline follows the
// letters all round (no box is darkened behind them), and a dark colour is
// written light (TextColourOnDark).
void ShadowText(plat::DC* dc, plat::Font* font, int x, int y, const std::string& text, uint32_t colour,
                unsigned align = plat::TA_CENTER)
{
    // Eight black copies, one pixel off in each direction, go down before the letters; drawn
    // afterwards they would cover them.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) CDraw16::DrawText(dc, font, x + dx, y + dy, text, 0, 1, 0, align);
    CDraw16::DrawText(dc, font, x, y, text, TextColourOnDark(colour), 1, 0, align);
}

// The headings over the score table: a pale steel that reads on the art.
constexpr uint32_t kHeadingColour = 0x00FFE6C8;   // 0x00BBGGRR

// Splits a text into lines no wider than `width` in the DC's font, at spaces
// (a word wider than the line stands alone).
std::vector<std::string> WrapText(plat::DC* dc, plat::Font* font, const std::string& text, int width)
{
    // Widths are measured in the selected font, so it is selected before the loop and the caller's
    // font is put back at the end.
    plat::Font* previous = dc->SelectFont(font);
    std::vector<std::string> lines;
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        // With no separator left the search gives npos, which the minimum turns into the end of
        // the text, so the last word is taken too.
        const size_t end = std::min(text.find_first_of(" \r\n", pos), text.size());
        const std::string word = text.substr(pos, end - pos);
        const std::string joined = line.empty() ? word : line + " " + word;
        // A break needs something already on the line; without that test an overlong first word
        // would push an empty line ahead of itself.
        if (!line.empty() && dc->GetTextExtent(joined).cx > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
        // A newline ends the line even when it is empty, so "a\n\nb" gives "a", an empty line and
        // "b".
        if (end < text.size() && text[end] == '\n') {
            lines.push_back(line);
            line.clear();
        }
        pos = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    dc->SelectFont(previous);
    return lines;
}

}  // namespace

// Whole division: 249 points give 0 and 250 give 1, while the limits keep negative or very high
// points inside the title table.
int WinnerRankIndex(int killPoints) { return std::clamp(killPoints / kPointsPerRank, 0, kRankCount - 1); }

// ---------------------------------------------------------------- default services

void ResultScreenServices::ResetEffects() { g_effectList.Reset(); }
void ResultScreenServices::HideUnitsFromLocal() { g_unitTable.HideAllFromLocal(); }
int ResultScreenServices::MusicVolume() { return g_options.m_musicVolume; }
void ResultScreenServices::PlayStream(const std::string& path) { g_soundManager.PlayStream(path); }
bool ResultScreenServices::StreamPlaying() { return g_soundManager.IsStreamPlaying(); }
void ResultScreenServices::StopStream() { g_soundManager.StopStream(); }
std::string ResultScreenServices::DataDir()
{
    CGameApp* app = GameApp();
    return app ? app->GetBaseDir() : std::string();
}
std::string ResultScreenServices::MediaDir()
{
    CGameApp* app = GameApp();
    return app ? app->GetAltBaseDir() : std::string();
}

// ---------------------------------------------------------------- the screen

CResultScreen::CResultScreen(CMainFrame& frame) : m_frame(frame), m_services(std::make_unique<ResultScreenServices>())
{
}

CResultScreen::~CResultScreen() = default;

// Takes ownership. Null brings the default services back, so the other methods can use m_services
// without a test.
void CResultScreen::SetServices(std::unique_ptr<ResultScreenServices> services)
{
    m_services = services ? std::move(services) : std::make_unique<ResultScreenServices>();
}

void CResultScreen::Open(int victory, int now)
{
    m_services->ResetEffects();

    // The battlefield is over: everything fogged, nothing shrouded, no unit
    // shown, no cell waiting to be drawn over the screen.
    g_gameDoc.flags = static_cast<uint16_t>((g_gameDoc.flags | kDocFog) & ~kDocShroud);
    std::fill(std::begin(g_map.m_cellFlags), std::end(g_map.m_cellFlags), static_cast<uint8_t>(CELL_FOG));
    g_map.UpdateShroudEdges();
    g_map.ReapplyScroll();
    m_services->HideUnitsFromLocal();

    // Ends a stream still playing and drops the art of an earlier showing before the new set is
    // loaded.
    Close();
    m_victory = victory;
    const std::string name = victory ? "victory" : "defeat";
    const std::string ui = m_services->DataDir() + "\\UI\\";
    m_anim = std::make_unique<CAnimPix>();
    m_picture = std::make_unique<CPix>();
    m_palette = std::make_unique<CPal>();
    // Load results are not looked at here; DrawArt tests for an empty picture and for a missing
    // frame or colour table instead.
    m_anim->LoadFlc(ui + name + ".flc", 1, 0, ANIM_LOOP, false, false);
    m_palette->LoadFromPcx(ui + name + ".PCX");
    m_picture->LoadPcx(ui + name + ".PCX", nullptr, false, 1);

    // At volume 0 no stream is started at all, so turning the music up later on this screen does
    // not bring it in.
    if (m_services->MusicVolume() > 0)
        m_services->PlayStream(m_services->MediaDir() + "\\Music\\" + name + ".WAV");

    // The battle's own clock fields are reused: from here on the elapsed time counts from the
    // opening of this screen.
    g_gameDoc.startTime = now;
    g_gameDoc.lastEvaluation = now;
    g_gameDoc.timeLimit = kResultScreenLife;
    g_appState = kStateResult;
}

void CResultScreen::DrawArt(int now)
{
    // The animation stands for all three art objects, since Open creates and Close drops them
    // together; picture and palette need no test of their own.
    if (!m_anim || !g_drawState.surface) return;
    g_gameDoc.lastEvaluation = now;
    const int elapsed = now - g_gameDoc.startTime;
    if (!m_picture->IsEmpty()) {
        m_picture->Draw(0, 0, m_palette->m_pixels, 0);
        if (elapsed < kFullRedrawTime)
            g_map.InvalidateViewRect(MapRect{0, 0, m_picture->Width() - 1, m_picture->Height() - 1},
                                     CELL_REDRAW_BOTH);
    }
    int flags = 0;
    // A clock behind startTime counts as 0; cast without that, -5 would become 4294967291 and ask
    // for a frame far ahead. GetFrame fills flags, which the drawing and the screen rectangle
    // below both need.
    CPix* frame = m_anim->GetFrame(&flags, 0, static_cast<uint32_t>(std::max(elapsed, 0)), 100);
    const uint16_t* table = m_anim->ColourTable();
    if (!frame || !table) return;
    frame->Draw(0, 0, table, flags);
    PixRect r;
    frame->GetScreenRect(&r, 0, 0, flags);
    // Marks the area the frame covers, so that the cells under it are drawn again.
    g_map.InvalidateViewRect(MapRect{r.left, r.top, r.right, r.bottom}, CELL_REDRAW_BOTH);
}

void CResultScreen::DrawText(plat::DC* dc)
{
    if (!dc) return;
    CGameApp* app = GameApp();
    plat::Font* bold = app ? app->BoldFont() : nullptr;
    const int winner = g_gameDoc.winner;
    const uint32_t winnerColour = PlayerTextColour(winner);

    ShadowText(dc, bold, 320, 110, g_gameDoc.endText, winnerColour);
    ShadowText(dc, bold, 359, 142, g_rankTitles[WinnerRankIndex(GetPlayer(winner).kill_points)], winnerColour);

    ShadowText(dc, bold, 227, 142, ResourceString(kStrRank) + ":", kHeadingColour);
    struct Head {
        unsigned id;
        int x;
    };
    // The x values 244, 349 and 455 come back in the kill and loss headings and in the table's
    // rows; a column moves only if all three places change.
    for (const Head& h : {Head{kStrName, 93}, Head{kStrWarrior, 244}, Head{kStrVehicle, 349},
                          Head{kStrBuilding, 455}, Head{kStrScoreHead, 560}})
        ShadowText(dc, bold, h.x, 205, ResourceString(h.id), kHeadingColour);
    for (int x : {244, 349, 455}) ShadowText(dc, bold, x, 230, ResourceString(kStrKillLoss), kHeadingColour);

    if (m_victory) {
        const std::vector<std::string> lines = WrapText(dc, bold, g_gameDoc.postText, kTextRight - kTextLeft);
        int y = kTextTop;
        for (const std::string& line : lines) {
            // Lines may run half a step past the bottom: those at 175 and 191 end at 191 and 207,
            // within 208, while a third would end at 223 and is dropped.
            if (y + kTextLineStep > kTextBottom + kTextLineStep / 2) break;
            ShadowText(dc, bold, (kTextLeft + kTextRight) / 2, y, line, winnerColour);
            y += kTextLineStep;
        }
    }

    // The player count comes from the battle file: never more rows than players.
    const int players = std::clamp(g_gameDoc.players, 0, kResultRowsMax);
    const CPlayer& local = GetPlayer(g_localPlayer);
    int y = kRowTop;
    // Players are numbered from 1 here, so the count itself is the last index.
    for (int p = 1; p <= players; ++p) {
        const CPlayer& player = GetPlayer(p);
        // A player without a name takes no row; y stays put, so the table has no gap.
        if (player.GetName().empty()) continue;
        const uint32_t colour = PlayerTextColour(p);
        std::string name = player.GetName();
        if (p != g_localPlayer && local.IsAlliedWith(p)) name += " - " + ResourceString(kStrAlly);
        ShadowText(dc, bold, 110, y, name, colour);
        char text[32];
        // Each entry holds the x, the stats index before the slash and the one after it. Warriors
        // use 1 and 4, vehicles 0 and 3, so the order on screen is not that of the array.
        const int columns[3][3] = {{244, 1, 4}, {349, 0, 3}, {455, 2, 5}};
        for (const auto& c : columns) {
            // Two ints of at most 11 characters, the " / " and the terminator need 26 bytes, which
            // fit into the 32.
            std::snprintf(text, sizeof text, "%d / %d", player.stats[c[1]], player.stats[c[2]]);
            ShadowText(dc, bold, c[0], y, text, colour);
        }
        // A negative score is shown as 0; the stored value is left alone.
        std::snprintf(text, sizeof text, "%d", std::max(player.score, 0));
        ShadowText(dc, bold, 600, y, text, colour, plat::TA_RIGHT);
        y += kRowStep;
    }
}

// True tells the caller that the battle has been left.
bool CResultScreen::Expired(int now)
{
    g_gameDoc.lastEvaluation = now;
    // Subtracting in 64 bits keeps widely separated times from overflowing an int. At exactly the
    // limit the screen still stands; one unit later it ends.
    if (static_cast<int64_t>(now) - g_gameDoc.startTime <= g_gameDoc.timeLimit) return false;
    m_frame.LeaveBattle();
    return true;
}

// Can be called again at any time: empty pointers reset to nothing. The default services ask the
// shared sound manager, so a stream started elsewhere is stopped as well.
void CResultScreen::Close()
{
    if (m_services->StreamPlaying()) m_services->StopStream();
    m_anim.reset();
    m_picture.reset();
    m_palette.reset();
}
