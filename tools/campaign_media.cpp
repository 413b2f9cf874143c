/*
 * Makes the media of the campaign dialogs from shapes and tones computed in place: twelve event
 * pictures, two jingles and two five-second end movies with sound. EventPicture lays the ground,
 * lets DrawEvent add the objects and puts frame and title on top; the result is encoded as PCX.
 * Sounds are mixed note by note into one signal, then filtered, levelled and turned into WAV files
 * or the movies' samples. WriteCampaignMedia runs it all and keeps copies of the pictures and of
 * some movie frames for an optional contact sheet.
 */
#include "tools/campaign_media.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/pcx_writer.h"
#include "tools/canvas.h"
#include "tools/movies.h"
#include "tools/synth.h"

namespace datagen {

namespace {

constexpr int kPictureW = 196, kPictureH = 136;   // even widths only: the reader takes the stored line length
// 75 frames at 15 a second make 5 seconds; EndMovieSound takes its length from the same two
// constants.
constexpr int kMovieW = 640, kMovieH = 480, kMovieFps = 15, kMovieFrames = 75;
constexpr double kPi = 3.14159265358979323846;

// The clamp keeps a computed level inside its own ramp; without it a level too high or too low
// would land among the neighbouring colours.
uint8_t Ramp(int base, int level) { return uint8_t(base + std::clamp(level, 0, pal::kRamp - 1)); }
uint8_t Green(int level) { return Ramp(pal::kGreen, level); }

using Points = std::vector<std::array<int, 2>>;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A stream that failed to open ignores the write and stays in its failed state, so the one
    // test below covers both opening and writing.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::fprintf(stderr, "gvdatagen: cannot write %s\n", path.c_str());
    return bool(out);
}

// ---- the event pictures ---------------------------------------------------------------

// A wooden crate with its stencilled mark, its top-left corner at (x, y).
void Crate(Canvas& c, int x, int y, int s, uint8_t mark)
{
    // A crate is three quarters as high as it is wide: s = 40 gives 30, the height by which
    // CratePile stacks them.
    c.Plate(x, y, x + s, y + s * 3 / 4, pal::kBrown, 8);
    c.Frame(x, y, x + s, y + s * 3 / 4, Ramp(pal::kBrown, 3));
    c.Line(x, y, x + s, y + s * 3 / 4, Ramp(pal::kBrown, 5));
    c.Line(x + s, y, x, y + s * 3 / 4, Ramp(pal::kBrown, 5));
    c.Disc(x + s / 2, y + s * 3 / 8, s / 7, mark);
}

// A pile of three crates around (cx, bottom).
void CratePile(Canvas& c, int cx, int bottom, uint8_t mark)
{
    // The lower crates leave a gap from cx - 4 to cx + 4; the third, from cx - 20 to cx + 20,
    // bridges it and stands on their top edge at bottom - 30.
    Crate(c, cx - 44, bottom - 30, 40, mark);
    Crate(c, cx + 4, bottom - 30, 40, mark);
    Crate(c, cx - 20, bottom - 60, 40, mark);
}

// A walking figure of the given colour ramp, feet at (cx, bottom).
void Figure(Canvas& c, int cx, int bottom, int h, int ramp)
{
    // The body parts are whole-number fractions of h. For h = 70 the head has radius 10 and its
    // top at bottom - 70, the trunk runs from bottom - 50 to bottom - 23, and the feet stand 11
    // pixels to either side.
    const int head = h / 7;
    c.Disc(cx, bottom - h + head, head, Ramp(ramp, 11));
    c.ThickLine(cx, bottom - h + 2 * head, cx, bottom - h / 3, h / 6, Ramp(ramp, 8));
    c.ThickLine(cx, bottom - h / 3, cx - h / 6, bottom, h / 10, Ramp(ramp, 6));
    c.ThickLine(cx, bottom - h / 3, cx + h / 6, bottom, h / 10, Ramp(ramp, 6));
    c.ThickLine(cx, bottom - h * 2 / 3, cx + h / 4, bottom - h / 2, h / 12, Ramp(ramp, 9));
    // A steel rod, drawn last so that it lies over the arm.
    c.ThickLine(cx + h / 8, bottom - h * 11 / 20, cx + h / 2, bottom - h * 2 / 3, 3, Ramp(pal::kSteel, 6));
}

void Star(Canvas& c, int cx, int cy, int r, uint8_t colour)
{
    // Five tips and five notches take turns, the notches at two fifths of the radius: 8 for r =
    // 20. The angle starts at -90 degrees, which points up because y grows downwards.
    Points p;
    for (int k = 0; k < 10; ++k) {
        const double a = -kPi / 2 + k * kPi / 5;
        const int rr = k % 2 ? r * 2 / 5 : r;
        p.push_back({cx + int(std::lround(rr * std::cos(a))), cy + int(std::lround(rr * std::sin(a)))});
    }
    c.Polygon(p, colour);
}

void Gear(Canvas& c, int cx, int cy, int r, uint8_t colour)
{
    // The teeth are the ends of eight thick spokes, 6 pixels longer than the radius. The disc
    // covers their inner parts and the hole goes in last; drawn earlier, it would be painted over.
    for (int k = 0; k < 8; ++k) {
        const double a = k * kPi / 4;
        c.ThickLine(cx, cy, cx + int(std::lround((r + 6) * std::cos(a))), cy + int(std::lround((r + 6) * std::sin(a))),
                    7, colour);
    }
    c.Disc(cx, cy, r, colour);
    c.Disc(cx, cy, r / 3, 0);
}

// What each event shows, drawn into the picture's middle.
void DrawEvent(Canvas& c, int event)
{
    // The objects stand on row 104, just above the ground lines that EventPicture starts at row
    // 106.
    const int cx = kPictureW / 2, floor = 104;
    // The numbers match the order of kEventTitles and of the CM_EVENT files, so a new or moved
    // case means changing them together. Event 11 takes the default. Callers must stay within
    // 0..11, because the title table is indexed without a check.
    switch (event) {
    case 0:   // ammunition
        CratePile(c, cx, floor, Ramp(pal::kYellow, 12));
        for (int k = 0; k < 4; ++k) c.Rect(cx + 52 + k * 7, floor - 22, cx + 56 + k * 7, floor, Ramp(pal::kYellow, 10));
        break;
    case 1:   // strange devices
        CratePile(c, cx - 30, floor, Ramp(pal::kPurple, 12));
        c.Circle(cx + 48, floor - 40, 20, Ramp(pal::kCyan, 14));
        c.Circle(cx + 48, floor - 40, 12, Ramp(pal::kPurple, 12));
        for (int k = 0; k < 8; ++k) {
            const double a = k * kPi / 4;
            c.Line(cx + 48 + int(24 * std::cos(a)), floor - 40 + int(24 * std::sin(a)), cx + 48 + int(32 * std::cos(a)),
                   floor - 40 + int(32 * std::sin(a)), Ramp(pal::kCyan, 10));
        }
        break;
    case 2:   // gold
        CratePile(c, cx - 30, floor, Ramp(pal::kYellow, 15));
        // Each bar lies 12 pixels above the one before and is 6 narrower: 40, 34, then 28 wide.
        for (int k = 0; k < 3; ++k) c.Plate(cx + 20 + k * 8, floor - 12 - k * 12, cx + 60 + k * 2, floor - k * 12, pal::kYellow, 12);
        break;
    case 3:   // mercenaries
        for (int k = 0; k < 3; ++k) Figure(c, cx - 50 + k * 50, floor, 70 - (k % 2) * 8, k == 1 ? pal::kOlive : pal::kBrown);
        break;
    case 4:   // mines
        for (int k = 0; k < 3; ++k) {
            // The middle mine hangs 24 pixels higher. Its spikes reach 20 pixels out and the body
            // drawn over them 13, so only their ends show.
            const int x = cx - 50 + k * 50, y = floor - 20 - (k % 2) * 24;
            for (int s = 0; s < 8; ++s) {
                const double a = s * kPi / 4;
                c.ThickLine(x, y, x + int(std::lround(20 * std::cos(a))), y + int(std::lround(20 * std::sin(a))), 3,
                            Ramp(pal::kSteel, 8));
            }
            c.Disc(x, y, 13, Ramp(pal::kSteel, 6));
            c.Disc(x, y, 4, Ramp(pal::kRed, 15));
        }
        break;
    case 5:   // power packs
        for (int k = 0; k < 3; ++k) {
            const int x = cx - 60 + k * 42;
            c.Plate(x, floor - 56, x + 32, floor, pal::kSteel, 9);
            c.Rect(x + 10, floor - 62, x + 22, floor - 56, Ramp(pal::kSteel, 12));
            // The bolt is not convex; Polygon can still fill it because it pairs up the edges
            // crossed in each row.
            c.Polygon({{x + 18, floor - 50}, {x + 8, floor - 26}, {x + 16, floor - 26}, {x + 12, floor - 6}, {x + 26, floor - 34},
                       {x + 18, floor - 34}, {x + 22, floor - 50}},
                      Ramp(pal::kYellow, 14));
        }
        break;
    case 6:   // warrior equipment
        CratePile(c, cx - 30, floor, Green(12));
        c.Disc(cx + 50, floor - 30, 24, Ramp(pal::kOlive, 9));
        // A band of colour 0, two pixels wider on each side and two rows deeper than the brim
        // drawn next, sets the brim off from the disc.
        c.Rect(cx + 22, floor - 30, cx + 78, floor - 24, 0);
        c.Rect(cx + 24, floor - 30, cx + 76, floor - 26, Ramp(pal::kOlive, 6));
        break;
    case 7:   // vehicle equipment
        CratePile(c, cx - 30, floor, Ramp(pal::kSteel, 13));
        Gear(c, cx + 50, floor - 34, 16, Ramp(pal::kSteel, 10));
        break;
    case 8:   // technology
        c.Plate(cx - 40, floor - 76, cx + 40, floor - 4, pal::kGreen, 5);
        for (int k = 0; k < 6; ++k) {
            c.Rect(cx - 52, floor - 70 + k * 12, cx - 41, floor - 66 + k * 12, Ramp(pal::kYellow, 10));
            c.Rect(cx + 41, floor - 70 + k * 12, cx + 52, floor - 66 + k * 12, Ramp(pal::kYellow, 10));
        }
        c.Frame(cx - 24, floor - 60, cx + 24, floor - 20, Green(15));
        c.Line(cx - 24, floor - 40, cx + 24, floor - 40, Green(12));
        c.Line(cx, floor - 60, cx, floor - 20, Green(12));
        break;
    case 9:   // hero
        Star(c, cx - 44, floor - 50, 20, Ramp(pal::kYellow, 15));
        Star(c, cx + 44, floor - 50, 20, Ramp(pal::kYellow, 15));
        Figure(c, cx, floor, 76, pal::kRed);
        break;
    case 10:   // first aid kits
        for (int k = 0; k < 2; ++k) {
            const int x = cx - 58 + k * 64;
            c.Plate(x, floor - 44, x + 52, floor, pal::kGrey, 14);
            // Both bars are 11 pixels thick and 33 long and share the centre of the case, which
            // makes an even cross.
            c.Rect(x + 21, floor - 38, x + 31, floor - 6, Ramp(pal::kRed, 13));
            c.Rect(x + 10, floor - 27, x + 42, floor - 17, Ramp(pal::kRed, 13));
        }
        break;
    default:   // repair kits
        c.Plate(cx - 56, floor - 40, cx + 20, floor, pal::kRed, 9);
        c.Rect(cx - 30, floor - 50, cx - 6, floor - 40, Ramp(pal::kRed, 5));
        c.ThickLine(cx + 30, floor - 8, cx + 64, floor - 52, 6, Ramp(pal::kSteel, 11));
        c.Circle(cx + 66, floor - 56, 8, Ramp(pal::kSteel, 11));
        break;
    }
}

constexpr const char* kEventTitles[12] = {"AMMO CACHE",    "STRANGE DEVICES", "GOLD",        "MERCENARIES",
                                          "MINES",         "POWER PACKS",     "WARRIOR KIT", "VEHICLE KIT",
                                          "TECHNOLOGY",    "HERO",            "FIRST AID",   "REPAIR KITS"};

Canvas EventPicture(int event)
{
    Canvas c(kPictureW, kPictureH, 0);
    // Ground and a faint horizon grid.
    for (int y = 106; y < kPictureH - 4; y += 4) c.Line(4, y, kPictureW - 5, y, Green(1 + (y - 106) / 6));
    // Each line ends twice as far from the middle as it starts, which gives the ground its depth.
    // The one from x = 8 ends at -82; the canvas drops what lies outside.
    for (int x = 8; x < kPictureW - 4; x += 16) c.Line(x, 106, kPictureW / 2 + (x - kPictureW / 2) * 2, kPictureH - 5, Green(2));
    DrawEvent(c, event);
    // The mines are the one event shown with a red frame and title.
    const bool warning = event == 4;
    c.Frame(0, 0, kPictureW - 1, kPictureH - 1, warning ? Ramp(pal::kRed, 10) : Green(8));
    c.Frame(2, 2, kPictureW - 3, kPictureH - 3, warning ? Ramp(pal::kRed, 5) : Green(4));
    // The result of Text is not used: with no font found, the picture is still written, only
    // without its title.
    c.Text(kEventTitles[event], kPictureW / 2, 20, 13, warning ? Ramp(pal::kRed, 15) : Green(15));
    return c;
}

// ---- the news jingles -----------------------------------------------------------------

// Notes one after another (each held to the end), then mastered.
Signal Jingle(const std::vector<double>& notes, double step, Wave wave, double tail)
{
    Noise noise(7);
    // Room for all the steps and the tail: the good news takes 4 * 0.16 + 0.9 = 1.54 seconds.
    Signal s = Signal::Seconds(step * double(notes.size()) + tail);
    for (size_t i = 0; i < notes.size(); ++i) {
        Tone t;
        t.wave = wave;
        t.f0 = t.f1 = notes[i];
        // Earlier notes get more time, so that all stop together: in the good news the first lasts
        // 1.36 seconds from 0 and the last 0.88 from 0.48. Using 0.8 of the tail leaves 0.18
        // seconds before the signal ends.
        t.seconds = step * double(notes.size() - i) + tail * 0.8;
        t.attack = 0.01;
        t.decay = 0.25;
        t.sustain = 0.35;
        t.release = tail * 0.6;
        t.gain = 0.5;
        s.Mix(Render(t, noise), size_t(double(i) * step * kSampleRate));
    }
    // Filtering and removing the offset come before Master because both change the wave that it
    // levels.
    LowPass(s, 3500);
    RemoveDc(s);
    Master(s, 0.24);
    s.Declick();
    return s;
}

// Rises through a C major chord, G4 C5 E5 G5; the bad news falls from A3 to D3 in slower steps and
// with a saw wave.
Signal GoodNews() { return Jingle({392.0, 523.3, 659.3, 784.0}, 0.16, Wave::Triangle, 0.9); }
Signal BadNews() { return Jingle({220.0, 207.7, 174.6, 146.8}, 0.22, Wave::Saw, 1.0); }

// ---- the end movies -------------------------------------------------------------------

// A 5 x 4 map of zones; in the lost movie red spreads from the right until
// every zone is taken, in the won movie green from the left.  The verdict
// fades in over the last second and a half.
std::vector<Canvas> EndMovie(bool won)
{
    std::vector<Canvas> frames;
    // The map measures 560 x 320: 40 pixels stay free on either side, and it ends at row 376,
    // above the verdict on baseline 432.
    const int cols = 5, rows = 4, zw = 112, zh = 80, left = (kMovieW - cols * zw) / 2, top = 56;
    const int ramp = won ? pal::kGreen : pal::kRed;
    for (int f = 0; f < kMovieFrames; ++f) {
        Canvas c(kMovieW, kMovieH, 0);
        // This equals f / 5, one step every five frames. The farthest zones need 5, four columns
        // plus the delay of an odd row, so the map is full from frame 25 on.
        const int spread = f * (cols + rows) / 45;   // every zone taken by frame 45
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col) {
                const int x0 = left + col * zw, y0 = top + r * zh;
                // Counts columns from the side where the colour enters.
                const int from = won ? col : cols - 1 - col;
                const bool taken = from + r % 2 <= spread;
                c.Frame(x0, y0, x0 + zw - 4, y0 + zh - 4, Green(5));
                c.Frame(x0 + 1, y0 + 1, x0 + zw - 5, y0 + zh - 5, Green(3));
                if (taken) {
                    // A zone brightens in steps: in an even row shade 5 when just taken, 8 one
                    // step later and 11 from then on. Odd rows are taken a step late and start at
                    // 8.
                    const int age = std::min(8, (spread - from) * 3 + 2);
                    c.Rect(x0 + 6, y0 + 6, x0 + zw - 10, y0 + zh - 10, Ramp(ramp, 3 + age));
                    if (won) {
                        Star(c, x0 + zw / 2 - 2, y0 + zh / 2 - 2, 18, Ramp(pal::kYellow, 14));
                    } else {
                        c.ThickLine(x0 + 24, y0 + 16, x0 + zw - 28, y0 + zh - 20, 6, 0);
                        c.ThickLine(x0 + zw - 28, y0 + 16, x0 + 24, y0 + zh - 20, 6, 0);
                    }
                }
            }
        if (f >= 50) {
            // The verdict climbs from shade 0 at frame 50 to 15 at frame 66, about a second, and
            // holds to the end. Its shadow has its full colour from the start.
            const int level = std::min(15, (f - 50) * 15 / 16);
            c.Text(won ? "CAMPAIGN WON" : "CAMPAIGN LOST", kMovieW / 2, 432, 52, Ramp(ramp, level), Green(1));
        }
        frames.push_back(std::move(c));
    }
    return frames;
}

// The end movies' sound: a march of chords rising (won) or falling (lost).
std::vector<int16_t> EndMovieSound(bool won)
{
    // One chord root a bar: C3 F3 G3 C4 going up, or D3 C3 B flat 2 G2 going down.
    const std::vector<double> roots = won ? std::vector<double>{130.8, 174.6, 196.0, 261.6}
                                          : std::vector<double>{146.8, 130.8, 116.5, 98.0};
    Noise noise(won ? 11 : 13);
    const double bar = 1.1;
    Signal s = Signal::Seconds(double(kMovieFrames) / kMovieFps);
    for (size_t i = 0; i < roots.size(); ++i) {
        const bool last = i + 1 == roots.size();
        // Root, third and fifth; 1.26 is a major third and 1.19 a minor one, which darkens the
        // lost march.
        for (double ratio : {1.0, won ? 1.26 : 1.19, 1.5}) {
            Tone t;
            t.wave = Wave::Triangle;
            t.f0 = t.f1 = roots[i] * ratio;
            // The first three chords fill a bar of 1.1 seconds each; the last starts at 3.3 and
            // takes the remaining 1.7 of the 5 seconds.
            t.seconds = last ? s.Duration() - bar * double(i) : bar;
            t.attack = 0.02;
            t.decay = 0.3;
            t.sustain = 0.5;
            t.release = last ? 1.0 : 0.2;
            t.gain = 0.4;
            s.Mix(Render(t, noise), size_t(bar * double(i) * kSampleRate));
        }
        // A drum on every bar.
        Signal drum = Explosion(noise, 0.35, 0.2);
        s.Mix(drum, size_t(bar * double(i) * kSampleRate), 0.5);
    }
    // Sets the sound to exactly the length of the frames, whatever the mixing left at the end.
    // This comes before Declick so that it works on the real ending.
    s.s.resize(size_t(double(kMovieFrames) / kMovieFps * kSampleRate));
    LowPass(s, 4000);
    RemoveDc(s);
    Master(s, 0.18);
    s.Declick(0.05);
    return ToPcm16(s);
}

}  // namespace

bool WriteCampaignMedia(const std::string& dataDir, const std::string& sheetDir)
{
    const std::string ui = dataDir + "/UI";
    const std::string music = dataDir + "/Music";
    if (!MakeDataFolder(ui) || !MakeDataFolder(music)) return false;
    const Palette& palette = GamePalette();
    bool ok = true;
    std::vector<Canvas> sheet;
    for (int e = 0; e < 12; ++e) {
        const Canvas picture = EventPicture(e);
        char name[32];
        std::snprintf(name, sizeof name, "/CM_EVENT%02d.pcx", e);
        // Written before ok is looked at, so one failed picture does not keep the others from
        // being made.
        ok = WriteBytes(ui + name, EncodePcx(picture.width(), picture.height(), picture.data(), picture.width(),
                                             palette.data())) &&
             ok;
        sheet.push_back(picture);
    }
    ok = WriteBytes(music + "/GOODNEWS.WAV", MakeWav(GoodNews())) && ok;
    ok = WriteBytes(music + "/BADNEWS.WAV", MakeWav(BadNews())) && ok;
    for (bool won : {false, true}) {
        const std::vector<Canvas> frames = EndMovie(won);
        ok = WriteAviClip(ui + (won ? "/RESWONC.avi" : "/RESLOSTC.avi"), frames, palette, kMovieFps, EndMovieSound(won)) && ok;
        // These are copies, because frames ends with each turn of the loop while the sheet is
        // written after it. Twelve pictures and two frames of each movie fill 4 x 4 cells.
        sheet.push_back(frames.front());
        sheet.push_back(frames.back());
    }
    if (!sheetDir.empty()) {
        // The sheet no longer grows from here on, so the pointers into it stay valid.
        std::vector<SheetItem> items;
        for (const Canvas& c : sheet) items.push_back({&c, &palette});
        ok = WriteContactSheet(sheetDir + "/campaign_media.png", items, 4) && ok;
    }
    return ok;
}

}  // namespace datagen
