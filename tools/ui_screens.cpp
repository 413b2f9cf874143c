#include "tools/ui_screens.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/messages.h"
#include "engine/pcx_writer.h"
#include "modules/module_list.h"
#include "tools/canvas.h"
#include "tools/item_art.h"
#include "tools/module_art.h"
#include "tools/movies.h"
#include "tools/synth.h"
#include "tools/vehicle_model.h"
#include "tools/warrior_art.h"

namespace datagen {

namespace {

constexpr int kFps = 15;

using Frames = std::vector<Canvas>;

// Interface greens of the game palette, dark to light.
uint8_t Green(int level) { return uint8_t(pal::kGreen + std::clamp(level, 0, pal::kRamp - 1)); }

// The pixel size of a panel of the menu's design grid once the screen has
// scaled it (the scaling of full screens: 2 pixels a unit, then to 640x480).
int ScaledSpan(int start, int length, int screen, int created)
{
    const int a = start * 2 * screen / (created + 1);
    const int b = (start + length) * 2 * screen / (created + 1);
    return b - a + 1;
}

struct Panel {
    const char* name;
    int x, y, w, h;   // design units of the main menu
};

// One panel of each clip name; both "pd13rnb" panels have one size.
const Panel kPanels[] = {
    // No titles on the plates: other screens lay other controls on the
    // same clips.
    {"pd14lnb", 55, 18, 86, 70},
    {"pd13rnb", 176, 12, 101, 71},
    {"pd13lnb", 57, 142, 86, 60},
    {"pd12bsb", 222, 203, 52, 26},
};

// The panels of the other screens (set-up, options, callsign, rankings,
// host and join), one size per clip name, in design units.
struct ScreenPanel {
    const char* name;
    int w, h;
};
const ScreenPanel kScreenPanels[] = {
    {"pd25lnb", 136, 104}, {"pd25rnb", 136, 104}, {"pd15lnb", 120, 84},
    {"pd15rnb", 120, 70},  {"pd12rnb", 100, 36},  {"pd12lnb", 110, 36},
    // The design screens: four large panels and the save and abort plates.
    {"pd25ltb", 154, 108}, {"pd25rtb", 154, 108}, {"pd11bsb", 52, 12},
};

// The floor the design screens' preview turns the unit on: a grid of
// 14-pixel squares fading towards the edge, with the centre marked.
Canvas PreviewGrid()
{
    constexpr int side = 140, step = 14;
    Canvas c(side, side, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (x % step != 0 && y % step != 0) continue;
            const int dx = x - side / 2, dy = y - side / 2;
            const int fade = (dx * dx + dy * dy) * 4 / (side * side / 4);
            c.Put(x, y, Green(4 - std::min(fade, 3)));
        }
    c.Line(side / 2 - 4, side / 2, side / 2 + 4, side / 2, Green(7));
    c.Line(side / 2, side / 2 - 4, side / 2, side / 2 + 4, Green(7));
    c.Frame(0, 0, side - 1, side - 1, Green(6));
    return c;
}

// The frames of the pop-ups over a battle, drawn around the pop-up's
// window: the briefing and waiting room (362 x 254 at 31, 31 inside the
// picture), the load and save pop-ups (284 x 168 at 30, 27) and the
// battlefield editor's scenario and the campaign's event pop-up (450 x 320
// at 40, 38).
struct PopupFrame {
    const char* name;
    int w, h;
};
const PopupFrame kPopupFrames[] = {
    {"Pod_SML", 362 + 62, 254 + 62}, {"Pod_VSML", 284 + 60, 168 + 54}, {"Pod_LRG", 450 + 80, 320 + 76}};

// The finished panel: black plate, double frame with cut corners, a faint
// grid.
Canvas PanelStill(int w, int h)
{
    Canvas c(w, h, 0);
    for (int y = 6; y < h - 6; y += 8)
        for (int x = 6; x < w - 6; x += 2) c.Put(x, y, Green(1));
    const int cut = std::min(10, std::min(w, h) / 5);
    auto outline = [&](int inset, uint8_t colour) {
        const int l = inset, t = inset, r = w - 1 - inset, b = h - 1 - inset;
        const int k = std::max(0, cut - inset);
        c.Line(l + k, t, r, t, colour);
        c.Line(r, t, r, b - k, colour);
        c.Line(r - k, b, l, b, colour);
        c.Line(l, b, l, t + k, colour);
        c.Line(l, t + k, l + k, t, colour);
        c.Line(r, b - k, r - k, b, colour);
    };
    outline(0, Green(6));
    outline(2, Green(10));
    return c;
}

// The opening: the frame is traced from the top-left corner, then the grid
// fades in; the last frame is the still.
Frames PanelOpening(const Canvas& still, int frames)
{
    Frames out;
    const int w = still.width(), h = still.height();
    for (int f = 0; f < frames; ++f) {
        Canvas c(w, h, 0);
        const int trace = (f + 1) * (w + h) * 2 / std::max(1, frames - 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t p = still.At(x, y);
                if (!p) continue;
                const int along = x + y;
                if (f >= frames - 1 || along * 2 < trace) {
                    // Not yet settled: the trace is drawn brighter than it ends.
                    const bool settling = f < frames - 3 && along * 2 > trace - 40;
                    c.Put(x, y, settling ? Green(15) : p);
                }
            }
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<int16_t> ToPcm(Signal s)
{
    s.Normalize(0.6);
    s.Declick();
    std::vector<int16_t> pcm(s.size());
    for (size_t i = 0; i < s.size(); ++i) pcm[i] = int16_t(std::lround(std::clamp(s[i], -1.0, 1.0) * 32000.0));
    return pcm;
}

// A chord that swells and dies away.
std::vector<int16_t> Sting(double seconds, std::vector<double> notes)
{
    Signal s = Signal::Seconds(seconds);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kSampleRate;
        const double env = std::min(1.0, t * 6.0) * std::exp(-t * 1.6);
        double v = 0;
        for (double f : notes) v += std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t);
        s[i] = v * env;
    }
    return ToPcm(std::move(s));
}

// Logo 1: the emblem, a hexagon drawn edge by edge with the letters inside.
Frames LogoEmblem()
{
    Frames out;
    const int w = 320, h = 240, n = 45;
    for (int f = 0; f < n; ++f) {
        Canvas c(w, h, 0);
        const double grow = std::min(1.0, f / 20.0);
        std::vector<std::array<int, 2>> pts;
        for (int k = 0; k < 6; ++k) {
            const double a = kPi / 6 + k * kPi / 3 + (1.0 - grow) * 1.2;
            pts.push_back({int(160 + std::lround(70 * grow * std::cos(a))), int(110 + std::lround(70 * grow * std::sin(a)))});
        }
        for (int k = 0; k < 6; ++k) {
            const auto& a = pts[size_t(k)];
            const auto& b = pts[size_t((k + 1) % 6)];
            c.ThickLine(a[0], a[1], b[0], b[1], 3, Green(12));
        }
        if (f >= 20) {
            c.Text("GV", 160, 128, 48, Green(std::min(15, (f - 20) / 2 + 4)));
            c.Text("GRIMVAST DEVELOPERS", 160, 212, 16, Green(std::min(12, (f - 20) / 2)));
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Logo 2: the free libraries the game stands on, one line at a time.
Frames LogoLibraries()
{
    Frames out;
    const int w = 320, h = 240, n = 45;
    const char* lines[] = {"BUILT WITH", "SDL  FREETYPE", "ENET  FFMPEG"};
    for (int f = 0; f < n; ++f) {
        Canvas c(w, h, 0);
        c.Frame(20, 20, w - 21, h - 21, Green(4));
        for (int i = 0; i < 3; ++i) {
            const int shown = f - i * 8;
            if (shown <= 0) continue;
            c.Text(lines[i], 160, 80 + i * 50, i == 0 ? 14 : 22, Green(std::min(15, shown)));
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The title: the name revealed by a scan line, over a slow grid.
Frames Title()
{
    Frames out;
    const int w = 400, h = 300, n = 60;
    Canvas name(w, h, 0);
    name.Text("GRIMVAST", w / 2, 150, 56, Green(15), Green(4));
    for (int f = 0; f < n; ++f) {
        Canvas c(w, h, 0);
        const int shift = f % 16;
        for (int y = shift; y < h; y += 16) c.Line(0, y, w - 1, y, Green(1));
        for (int x = 0; x < w; x += 32) c.Line(x, 0, x, h - 1, Green(1));
        const int scan = std::min(h, f * h / 30);
        for (int y = 0; y < scan; ++y)
            for (int x = 0; x < w; ++x)
                if (name.At(x, y)) c.Put(x, y, name.At(x, y));
        if (scan < h) c.Line(0, scan, w - 1, scan, Green(15));
        if (f > 35) c.Text("TACTICAL COMBAT OF SIX TRIBES", w / 2, 200, 14, Green(std::min(12, f - 35)));
        out.push_back(std::move(c));
    }
    return out;
}

// The credits: lines rolling up the screen.
Frames Credits()
{
    Frames out;
    const int w = 400, h = 300, n = 90;
    const char* lines[] = {"GRIMVAST", "", "DESIGN", "THE GRIMVAST DEVELOPERS", "", "CODE",
                           "THE GRIMVAST DEVELOPERS", "", "ART AND SOUND", "MADE BY OUR OWN TOOLS", "",
                           "THANK YOU FOR PLAYING"};
    const int count = int(sizeof lines / sizeof lines[0]);
    for (int f = 0; f < n; ++f) {
        Canvas c(w, h, 0);
        // The last frame holds the last line in the middle.
        const int top = h - f * (h / 2 + (count - 1) * 24) / (n - 1);
        for (int i = 0; i < count; ++i) {
            const int y = top + i * 24;
            if (y < 16 || y > h - 4 || !*lines[i]) continue;
            c.Text(lines[i], w / 2, y, i == 0 ? 22 : 13, Green(i == 0 || i % 3 == 2 ? 15 : 10));
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The module's own picture turning once, when the clip is named after a
// chassis, turret or warrior picture, a module model or a piece of
// warrior equipment; empty otherwise.
std::vector<Canvas> ModuleViews(const std::string& movie, int count)
{
    auto stem = [](const std::string& file) {
        std::string l = file.substr(0, file.find('.'));
        for (char& ch : l) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return l;
    };
    static const std::vector<Model> chassis = ChassisModels();
    static const std::vector<Model> turrets = TurretModels();
    const std::string name = stem(movie);
    std::vector<Canvas> views;
    for (const Model& m : chassis)
        if (stem(m.file.file) == name)
            for (int i = 0; i < count; ++i) views.push_back(RenderFrame(m, i * 24 / count, i % m.file.framesPerDirection));
    for (const Model& m : turrets)
        if (stem(m.file.file) == name)
            // Turning, with a shot every half turn.
            for (int i = 0; i < count; ++i) views.push_back(RenderFrame(m, i * 24 / count, i % (count / 2) == 0 ? 1 : 0));
    static const std::vector<Model> clips = ModuleClipModels();
    for (const Model& m : clips)
        if (stem(m.file.file) == name)
            for (int i = 0; i < count; ++i) views.push_back(RenderFrame(m, i * 24 / count, i));
    if (views.empty()) views = WarriorTurnViews(movie, count);
    if (views.empty()) views = ItemTurnViews(movie, count);
    return views;
}

// A turntable: the module's picture (or, for modules drawn on no unit, a
// box) turning once, with the entry's label under it.  The owner's colour
// shows in the interface green.
Frames Turntable(const std::string& label, uint32_t seed, const std::vector<Canvas>& views)
{
    Frames out;
    const int w = 168, h = 108, n = 24;
    const double sx = 30 + seed % 17, sy = 14 + seed % 11, sz = 22 + (seed / 7) % 13;
    const double corners[8][3] = {{-sx, -sy, -sz}, {sx, -sy, -sz}, {sx, -sy, sz}, {-sx, -sy, sz},
                                  {-sx, sy, -sz},  {sx, sy, -sz},  {sx, sy, sz},  {-sx, sy, sz}};
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // The label's size: the largest up to 11 pixels that fits the clip.
    int labelSize = 11;
    for (; labelSize > 7; --labelSize) {
        Canvas scratch(4 * w, 20, 0);
        scratch.Text(label, 2 * w, 14, labelSize, 1);
        int from = 4 * w, to = -1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 4 * w; ++x)
                if (scratch.At(x, y)) {
                    from = std::min(from, x);
                    to = std::max(to, x);
                }
        if (to - from + 1 <= w - 6) break;
    }
    // Left, top, right, bottom of what the views draw.
    int box[4] = {1 << 20, 1 << 20, -1, -1};
    for (const Canvas& v : views)
        for (int y = 0; y < v.height(); ++y)
            for (int x = 0; x < v.width(); ++x)
                if (v.At(x, y)) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
    for (int f = 0; f < n; ++f) {
        Canvas c(w, h, 0);
        c.Line(14, 84, w - 15, 84, Green(3));
        if (box[2] >= 0) {
            // Every view at one scale, the drawn part centred over the line.
            const Canvas& v = views[size_t(f) % views.size()];
            const int scale = std::clamp(76 / std::max(box[2] - box[0] + 1, box[3] - box[1] + 1), 1, 4);
            const int left = w / 2 - (box[0] + box[2] + 1) * scale / 2, top = 82 - (box[3] + 1) * scale;
            for (int y = 0; y < v.height() * scale; ++y)
                for (int x = 0; x < v.width() * scale; ++x) {
                    uint8_t p = v.At(x / scale, y / scale);
                    if (!p) continue;
                    if (p >= pal::kMagenta && p < pal::kMagenta + pal::kRamp) p = uint8_t(p - pal::kMagenta + pal::kGreen);
                    c.Put(left + x, top + y, p);
                }
        } else {
            const double a = 2 * kPi * f / n;
            int px[8], py[8];
            for (int k = 0; k < 8; ++k) {
                const double x = corners[k][0] * std::cos(a) - corners[k][2] * std::sin(a);
                const double z = corners[k][0] * std::sin(a) + corners[k][2] * std::cos(a);
                px[k] = int(std::lround(w / 2 + x));
                py[k] = int(std::lround(44 - corners[k][1] * 0.9 + z * 0.35));
            }
            for (const auto& e : edges) c.Line(px[e[0]], py[e[0]], px[e[1]], py[e[1]], Green(12));
        }
        if (!label.empty()) c.Text(label, w / 2, 100, labelSize, Green(14));
        out.push_back(std::move(c));
    }
    return out;
}

bool WritePcx(const std::string& path, const Canvas& c)
{
    const std::vector<uint8_t> bytes = EncodePcx(c.width(), c.height(), c.data(), c.width(), GamePalette().data());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::fprintf(stderr, "gvdatagen: cannot write %s\n", path.c_str());
    return bool(out);
}

uint32_t NameSeed(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char ch : s) h = (h ^ ch) * 16777619u;
    return h;
}

}  // namespace

std::vector<CatalogueMovie> CatalogueMovies()
{
    std::vector<CatalogueMovie> movies = {{"EMPTY.AVI", ""}};
    auto known = [&movies](const std::string& file) {
        for (const CatalogueMovie& m : movies)
            if (m.file == file) return true;
        return false;
    };
    for (const ModuleListRow& row : ModuleList()) {
        const std::string file = row.movie;
        if (file.empty() || known(file)) continue;
        // Warrior names are two lines; the turntable shows them as one.
        std::string label = ResourceString(row.nameId);
        for (size_t at; (at = label.find("\r\n")) != std::string::npos;) label.replace(at, 2, " ");
        if (file == "NONE.AVI") label = "NO MOVIE";
        for (char& c : label)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        movies.push_back({file, label});
    }
    return movies;
}

bool WriteScreenMedia(const std::string& dataDir, const std::string& sheetDir,
                      const std::vector<CatalogueMovie>& catalogue, int part, int parts)
{
    parts = std::max(parts, 1);
    // The turntables of part k >= 1 of several: every (parts - 1)th from the
    // (k - 1)th.
    const auto ownsTurntable = [&](size_t i) {
        return parts == 1 || (part >= 1 && static_cast<int>(i % static_cast<size_t>(parts - 1)) == part - 1);
    };
    const auto turntable = [&](const CatalogueMovie& m) {
        return Turntable(m.label, NameSeed(m.file), ModuleViews(m.file, 24));
    };
    if (part >= 1 && parts > 1) {
        const std::string art = dataDir + "/Units/Art";
        std::error_code ec;
        std::filesystem::create_directories(art, ec);
        bool ok = true;
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (ownsTurntable(i)) ok = WriteAviClip(art + "/" + catalogue[i].file, turntable(catalogue[i]), GamePalette(), 12) && ok;
        return ok;
    }
    const std::string ui = dataDir + "/UI";
    const std::string art = dataDir + "/Units/Art";
    std::error_code ec;
    std::filesystem::create_directories(ui, ec);
    std::filesystem::create_directories(art, ec);
    const Palette& palette = GamePalette();
    bool ok = true;

    // Screen pictures kept for the contact sheet: first and last frames.
    std::vector<Canvas> sheet;
    Canvas menuFirst(640, 480, 0), menuLast(640, 480, 0);

    for (const Panel& p : kPanels) {
        // Even widths: the game's picture reader takes a line's stored
        // length (always even) as the picture's width.
        const int w = ScaledSpan(p.x, p.w, 640, 640) & ~1, h = ScaledSpan(p.y, p.h, 480, 480);
        const Canvas still = PanelStill(w, h);
        const Frames opening = PanelOpening(still, 12);
        ok = WriteAviClip(ui + "/" + p.name + ".avi", opening, palette, kFps) && ok;
        ok = WritePcx(ui + "/" + p.name + ".pcx", still) && ok;
        const int x = p.x * 2 * 640 / 641, y = p.y * 2 * 480 / 481;
        menuFirst.Blit(opening.front(), x + 1, y + 1);
        menuLast.Blit(still, x, y);
        if (std::string(p.name) == "pd13rnb") {
            // The second panel of that clip, under the options buttons.
            const int y2 = 106 * 2 * 480 / 481;
            menuFirst.Blit(opening.front(), x + 1, y2 + 1);
            menuLast.Blit(still, x, y2);
        }
    }
    sheet.push_back(menuFirst);
    sheet.push_back(menuLast);

    for (const ScreenPanel& p : kScreenPanels) {
        const int w = ScaledSpan(0, p.w, 640, 640) & ~1, h = ScaledSpan(0, p.h, 480, 480);
        const Canvas still = PanelStill(w, h);
        ok = WriteAviClip(ui + "/" + p.name + ".avi", PanelOpening(still, 12), palette, kFps) && ok;
        ok = WritePcx(ui + "/" + p.name + ".pcx", still) && ok;
        sheet.push_back(still);
    }
    {
        const Canvas grid = PreviewGrid();
        ok = WritePcx(ui + "/grid140.pcx", grid) && ok;
        sheet.push_back(grid);
    }
    for (const PopupFrame& f : kPopupFrames) {
        const Canvas frame = PanelStill(f.w, f.h);
        ok = WritePcx(ui + "/" + f.name + ".pcx", frame) && ok;
        sheet.push_back(frame);
    }

    struct Movie {
        const char* file;
        Frames frames;
        std::vector<int16_t> sound;
    };
    std::vector<Movie> movies;
    movies.push_back({"Logo1.avi", LogoEmblem(), Sting(2.5, {110.0, 164.8, 220.0})});
    movies.push_back({"Logo2.avi", LogoLibraries(), Sting(2.5, {146.8, 220.0, 293.7})});
    movies.push_back({"Title.avi", Title(), Sting(3.8, {98.0, 146.8, 196.0, 246.9})});
    movies.push_back({"Credits.AVI", Credits(), Sting(5.5, {130.8, 196.0, 261.6})});
    for (const Movie& m : movies) {
        ok = WriteAviClip(ui + "/" + m.file, m.frames, palette, kFps, m.sound) && ok;
        sheet.push_back(m.frames.front());
        sheet.push_back(m.frames.back());
    }

    for (size_t i = 0; i < catalogue.size(); ++i) {
        const bool own = ownsTurntable(i);
        const bool shown = !sheetDir.empty() && (i == 0 || i + 1 == catalogue.size());
        if (!own && !shown) continue;
        const Frames frames = turntable(catalogue[i]);
        if (own) ok = WriteAviClip(art + "/" + catalogue[i].file, frames, palette, 12) && ok;
        if (shown) {
            sheet.push_back(frames.front());
            sheet.push_back(frames.back());
        }
    }

    if (!sheetDir.empty()) {
        std::vector<SheetItem> items;
        for (const Canvas& c : sheet) items.push_back({&c, &palette});
        ok = WriteContactSheet(sheetDir + "/screens.png", items, 2) && ok;
    }
    return ok;
}

}  // namespace datagen
