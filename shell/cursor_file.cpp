/*
 * Turns the bytes of a cursor file into ARGB pictures with a table of timed steps, and those into
 * host cursors on demand. ParseCursorFile chooses the path by the first bytes; the animated path
 * hands each icon chunk to ParseCurFile, which picks DecodePng or DecodeDib, so every picture ends
 * as the same CursorImage. The three Parse functions work on locals and fill the caller's object
 * only at success, so a refused file leaves it as it was. SystemCursor keeps the parsed file and
 * makes a host cursor the first time Show needs that frame; Clear gives them all back.
 */
#include "shell/cursor_file.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace {

// Bounds-checked little-endian reads over one slice of the file.
struct Bytes {
    const uint8_t* data;
    size_t size;

    // Compares count with the space left instead of adding it to offset, since a sum could wrap
    // round. In 100 bytes, offset 90 with count 20 asks 20 <= 10 and is refused.
    bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    // U16 and U32 check nothing themselves: the caller must have proved the range with Has, or
    // with a Tag that reaches further.
    uint16_t U16(size_t at) const { return uint16_t(data[at] | data[at + 1] << 8); }
    uint32_t U32(size_t at) const
    {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    }
    bool Tag(size_t at, const char* four) const { return Has(at, 4) && std::memcmp(data + at, four, 4) == 0; }
};

// The result is always false, so a parser can report and leave in one return statement. A null
// error drops the message.
bool Fail(std::string* error, const char* text)
{
    if (error)
        *error = text;
    return false;
}

bool DecodePng(const uint8_t* data, size_t size, CursorImage& out, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return Fail(error, "bad PNG cursor image");
    // The begin call has read only the PNG header, so an oversized picture is refused here before
    // a buffer is allocated for it.
    if (image.width < 1 || image.height < 1 || image.width > kCursorMaxSide || image.height > kCursorMaxSide) {
        png_image_free(&image);
        return Fail(error, "cursor image too large");
    }
    image.format = PNG_FORMAT_BGRA;   // bytes B, G, R, A = ARGB words on a little-endian host
    // The format must be set before this, because PNG_IMAGE_SIZE derives its four bytes per pixel
    // from it.
    std::vector<uint8_t> bgra(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        return Fail(error, "bad PNG cursor image");
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(size_t(out.width) * out.height);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = &bgra[i * 4];
        // Bytes 10 20 30 FF (hex) become the word FF302010.
        out.pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    return true;
}

// A device-independent bitmap: header, palette, colour rows, AND mask.
bool DecodeDib(const Bytes& b, CursorImage& out, std::string* error)
{
    if (!b.Has(0, 40))
        return Fail(error, "cursor bitmap header truncated");
    // All fixed fields read here lie within the first 40 bytes, which the check above has proved
    // present.
    const uint32_t headerSize = b.U32(0);
    const int32_t width = int32_t(b.U32(4));
    const int32_t doubledHeight = int32_t(b.U32(8));
    const uint16_t bitCount = b.U16(14);
    const uint32_t compression = b.U32(16);
    uint32_t colorsUsed = b.U32(32);
    // A longer header is accepted, and the palette or pixels are then looked for after its
    // declared size, not after byte 40.
    if (headerSize < 40 || headerSize > b.size)
        return Fail(error, "bad cursor bitmap header");
    if (compression != 0)
        return Fail(error, "compressed cursor bitmaps are not supported");
    // The height counts the colour rows and the mask rows together.
    if (width < 1 || width > kCursorMaxSide || doubledHeight < 2 || doubledHeight > 2 * kCursorMaxSide)
        return Fail(error, "bad cursor bitmap size");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return Fail(error, "unsupported cursor bit depth");
    // A 32 x 32 cursor declares a height of 64. An odd value is rounded down, so 65 also gives 32
    // rows.
    const int height = doubledHeight / 2;

    size_t at = headerSize;
    std::vector<uint32_t> palette;
    if (bitCount <= 8) {
        // The file holds the declared number of entries; indexes only
        // reach the first 2^depth of them.
        const uint32_t maxColors = 1u << bitCount;
        // Zero stands for a full palette: 16 entries at 4 bits, 256 at 8 bits.
        if (colorsUsed == 0)
            colorsUsed = maxColors;
        if (colorsUsed > 256)
            return Fail(error, "bad cursor palette size");
        if (!b.Has(at, size_t(colorsUsed) * 4))
            return Fail(error, "cursor palette truncated");
        for (uint32_t i = 0; i < std::min(colorsUsed, maxColors); ++i)
            palette.push_back(b.U32(at + i * 4) & 0xFFFFFF);
        // Missing entries become black, so whatever index a pixel holds is inside the palette and
        // the pixel loop needs no check.
        palette.resize(maxColors, 0);
        // Skips the declared entries, not the kept ones. A 4-bit image declaring 256 colours keeps
        // 16 but its rows start 1024 bytes further on.
        at += size_t(colorsUsed) * 4;
    }
    // Rows are padded to whole 32-bit words. A 10-pixel row at 24 bits is 240 bits, which rounds
    // up to 8 words or 32 bytes; a 33-pixel mask row takes 8 bytes.
    const size_t colorPitch = ((size_t(width) * bitCount + 31) / 32) * 4;
    const size_t maskPitch = ((size_t(width) + 31) / 32) * 4;
    if (!b.Has(at, colorPitch * height))
        return Fail(error, "cursor bitmap truncated");
    const size_t maskAt = at + colorPitch * height;
    // 32-bit images may carry their own alpha and then need no mask.
    const bool hasMask = b.Has(maskAt, maskPitch * height);

    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * height, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // The file stores the bottom row first, so output row 0 reads the last stored row.
        const uint8_t* row = b.data + at + colorPitch * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t argb = 0;
            switch (bitCount) {
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
            // At 4 bits an even x likewise takes the high half of its byte.
            case 1: argb = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: argb = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
            case 8: argb = palette[row[x]]; break;
            case 24: argb = uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16; break;
            case 32:
                argb = uint32_t(row[x * 4]) | uint32_t(row[x * 4 + 1]) << 8 | uint32_t(row[x * 4 + 2]) << 16 |
                       uint32_t(row[x * 4 + 3]) << 24;
                // Remembers whether the fourth byte is used at all. If it is zero throughout,
                // taking it as alpha would make the whole cursor invisible, so the mask pass below
                // decides instead.
                anyAlpha = anyAlpha || row[x * 4 + 3] != 0;
                break;
            }
            out.pixels[size_t(y) * width + x] = argb;
        }
    }
    // Real alpha is kept as it stands and the mask is ignored.
    if (bitCount == 32 && anyAlpha)
        return true;
    // Up to here the pixels have no usable alpha; this pass gives each one either 0 or full
    // opacity. When the mask is cut short or absent, every pixel becomes opaque.
    for (int y = 0; y < height; ++y) {
        const uint8_t* mask = hasMask ? b.data + maskAt + maskPitch * (height - 1 - y) : nullptr;
        for (int x = 0; x < width; ++x) {
            uint32_t& p = out.pixels[size_t(y) * width + x];
            const bool transparent = mask && ((mask[x >> 3] >> (7 - (x & 7))) & 1);
            // A masked pixel with colour would invert the screen under it;
            // the host cannot do that, so it is shown as its colour.
            p = (transparent && (p & 0xFFFFFF) == 0) ? 0 : (p | 0xFF000000u);
        }
    }
    return true;
}

bool IsPng(const uint8_t* data, size_t size)
{
    static const uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, magic, 8) == 0;
}

}  // namespace

bool ParseCurFile(const uint8_t* data, size_t size, CursorImage& out, std::string* error)
{
    const Bytes b{data, size};
    if (!b.Has(0, 6))
        return Fail(error, "cursor file truncated");
    const uint16_t type = b.U16(2);
    const uint16_t count = b.U16(4);
    // Type 1 is an icon and type 2 a cursor. They share the directory layout, but bytes 4 to 7 of
    // an entry mean different things, as used below.
    if (b.U16(0) != 0 || (type != 1 && type != 2))
        return Fail(error, "not a cursor file");
    if (count == 0)
        return Fail(error, "cursor file holds no image");
    if (!b.Has(6, size_t(count) * 16))
        return Fail(error, "cursor directory truncated");

    // The largest image, then the deepest.
    int best = -1;
    // Starting below any possible area lets the first entry win, so best is a valid index once the
    // loop ends.
    long bestArea = -1;
    int bestDepth = -1;
    for (int i = 0; i < count; ++i) {
        const size_t e = 6 + size_t(i) * 16;
        // A side of 256 does not fit in a byte and is stored as 0.
        const int w = data[e] ? data[e] : 256;
        const int h = data[e + 1] ? data[e + 1] : 256;
        // In a cursor entry these two bytes hold the hot spot's y, so only icons can be compared
        // by depth. Cursors of equal area keep the earliest entry.
        const int depth = type == 1 ? b.U16(e + 6) : 0;
        const long area = long(w) * h;
        if (area > bestArea || (area == bestArea && depth > bestDepth)) {
            best = i;
            bestArea = area;
            bestDepth = depth;
        }
    }
    const size_t e = 6 + size_t(best) * 16;
    const uint32_t length = b.U32(e + 8);
    const uint32_t offset = b.U32(e + 12);
    // The directory's sizes served only to choose the entry; the picture's true size comes from
    // its own header in the decoder.
    if (!b.Has(offset, length) || length == 0)
        return Fail(error, "cursor image outside the file");
    const uint8_t* image = data + offset;
    CursorImage img;
    if (IsPng(image, length) ? !DecodePng(image, length, img, error) : !DecodeDib(Bytes{image, length}, img, error))
        return false;
    if (type == 2) {
        // Keeps the hot spot inside the picture: x = 40 in a 32-pixel-wide image becomes 31. Icons
        // keep the default of 0, 0.
        img.hotX = std::clamp<int>(b.U16(e + 4), 0, img.width - 1);
        img.hotY = std::clamp<int>(b.U16(e + 6), 0, img.height - 1);
    }
    out = std::move(img);
    return true;
}

bool ParseAniFile(const uint8_t* data, size_t size, CursorFile& out, std::string* error)
{
    const Bytes b{data, size};
    // The second tag also proves that 12 bytes exist, which covers the size field read next.
    if (!b.Tag(0, "RIFF") || !b.Tag(8, "ACON"))
        return Fail(error, "not an animated cursor file");
    // The RIFF size may claim more than is there; never read past the data.
    const size_t end = std::min<size_t>(size, size_t(b.U32(4)) + 8);

    bool haveHeader = false;
    uint32_t frameCount = 0, stepCount = 0, defaultRate = 0, flags = 0;
    std::vector<int> rates, sequence;
    std::vector<CursorImage> frames;

    // Reads whole 32-bit values and ignores a remainder, so 10 bytes give two entries. Clearing
    // first means a repeated chunk replaces the earlier one, and the cap keeps the conversion to
    // int from turning negative.
    auto readTable = [&](size_t at, uint32_t length, std::vector<int>& table) {
        table.clear();
        for (uint32_t i = 0; i + 4 <= length && table.size() < size_t(kCursorMaxSteps); i += 4)
            table.push_back(int(std::min<uint32_t>(b.U32(at + i), 0x7FFFFFFF)));
    };

    size_t at = 12;
    while (at + 8 <= end) {
        const uint32_t length = b.U32(at + 4);
        const size_t body = at + 8;
        // The loop condition guarantees body <= end, so this subtraction cannot wrap.
        if (length > end - body)
            return Fail(error, "animated cursor chunk truncated");
        if (b.Tag(at, "anih")) {
            if (length < 36)
                return Fail(error, "animated cursor header too short");
            frameCount = b.U32(body + 4);
            stepCount = b.U32(body + 8);
            defaultRate = b.U32(body + 28);
            flags = b.U32(body + 32);
            haveHeader = true;
        } else if (b.Tag(at, "rate")) {
            readTable(body, length, rates);
        } else if (b.Tag(at, "seq ")) {
            readTable(body, length, sequence);
        } else if (b.Tag(at, "LIST") && length >= 4 && b.Tag(body, "fram")) {
            size_t sub = body + 4;
            const size_t listEnd = body + length;
            while (sub + 8 <= listEnd) {
                const uint32_t subLength = b.U32(sub + 4);
                if (subLength > listEnd - (sub + 8))
                    return Fail(error, "animated cursor frame truncated");
                if (b.Tag(sub, "icon")) {
                    if (frames.size() >= size_t(kCursorMaxFrames))
                        return Fail(error, "too many cursor frames");
                    CursorImage img;
                    // Each icon chunk is a complete file, so its offsets count from the chunk's
                    // body and are checked against the chunk's length alone.
                    if (!ParseCurFile(data + sub + 8, subLength, img, error))
                        return false;
                    frames.push_back(std::move(img));
                }
                // RIFF chunks start at even offsets: a body of 5 bytes occupies 6, though its
                // length field says 5.
                sub += 8 + subLength + (subLength & 1);
            }
        }
        at = body + length + (length & 1);
    }

    // The counts are checked only after the walk, because the chunks may come in any order.
    if (!haveHeader)
        return Fail(error, "animated cursor header missing");
    if (!(flags & 1))
        return Fail(error, "raw-bitmap animated cursors are not supported");
    if (frameCount == 0 || frameCount > uint32_t(kCursorMaxFrames) || frames.size() != frameCount)
        return Fail(error, "animated cursor frame count does not match its frames");
    if (stepCount == 0 || stepCount > uint32_t(kCursorMaxSteps))
        return Fail(error, "bad animated cursor step count");
    if (flags & 2) {
        if (sequence.size() < stepCount)
            return Fail(error, "animated cursor sequence too short");
        // Extra entries are dropped so that sequence and rates end up with one entry per step,
        // which FrameAt relies on when it indexes both.
        sequence.resize(stepCount);
        for (int f : sequence)
            if (f < 0 || f >= int(frameCount))
                return Fail(error, "animated cursor sequence names a missing frame");
    } else {
        // Without a sequence table, step i shows frame i, so each step needs a frame of its own.
        if (stepCount > frameCount)
            return Fail(error, "animated cursor has more steps than frames");
        sequence.clear();
        for (uint32_t i = 0; i < stepCount; ++i)
            sequence.push_back(int(i));
    }
    // A table that is too short is discarded whole: with 4 steps and 3 rates, all 4 steps take the
    // header's default rate.
    if (rates.size() < stepCount)
        rates.assign(stepCount, int(std::min<uint32_t>(defaultRate, 0x7FFFFFFF)));
    rates.resize(stepCount);
    for (int& r : rates)
        r = std::clamp(r, 1, 60 * 60);   // no zero-length steps, at most a minute

    out.frames = std::move(frames);
    out.sequence = std::move(sequence);
    out.rates = std::move(rates);
    return true;
}

bool ParseCursorFile(const uint8_t* data, size_t size, CursorFile& out, std::string* error)
{
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0)
        return ParseAniFile(data, size, out, error);
    CursorImage img;
    if (!ParseCurFile(data, size, img, error))
        return false;
    out.frames.assign(1, std::move(img));
    out.sequence.assign(1, 0);
    out.rates.assign(1, 1);
    return true;
}

bool LoadCursorFile(std::string_view gamePath, CursorFile& out, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(gamePath, bytes))
        return Fail(error, "cursor file cannot be read");
    return ParseCursorFile(bytes.data(), bytes.size(), out, error);
}

uint32_t CursorFile::LoopMs() const
{
    if (!IsAnimated())
        return 0;
    uint64_t jiffies = 0;
    for (int r : rates)
        jiffies += uint32_t(r);
    // The 64-bit sum matters: 4096 steps of 3600 give 14,745,600 jiffies, and times 1000 that
    // exceeds 32 bits. The result, 245,760,000 ms, fits again.
    return uint32_t(jiffies * 1000 / 60);
}

int CursorFile::FrameAt(uint32_t ms) const
{
    if (sequence.empty())
        return 0;
    const uint32_t loop = LoopMs();
    if (loop == 0)
        return sequence[0];
    // Scaling the time by 60 and each rate by 1000 gives both the same unit without rounding. With
    // rates 10 and 5 the loop is 250 ms; at 420 ms, t is 170 * 60 = 10200, less 10000 for the
    // first step leaves 200, so the second step shows.
    uint64_t t = uint64_t(ms % loop) * 60;   // in 1/60000 s
    for (size_t i = 0; i < sequence.size(); ++i) {
        const uint64_t step = uint64_t(rates[i]) * 1000;
        if (t < step)
            return sequence[i];
        t -= step;
    }
    return sequence.back();
}

SystemCursor::~SystemCursor()
{
    Clear();
}

// Frees the host cursors, which this object owns, and resets the shown frame so that the next Show
// sets its cursor anew.
void SystemCursor::Clear()
{
    for (SDL_Cursor* c : m_host)
        if (c)
            SDL_FreeCursor(c);
    m_host.clear();
    m_file = CursorFile{};
    m_path.clear();
    m_shownFrame = -1;
}

bool SystemCursor::Load(std::string_view gamePath, std::string* error)
{
    // The old cursor goes before the new file is read, so a failed load leaves the object empty
    // rather than showing the previous one.
    Clear();
    CursorFile file;
    if (!LoadCursorFile(gamePath, file, error))
        return false;
    m_file = std::move(file);
    m_path = std::string(gamePath);
    return true;
}

void SystemCursor::Show(uint32_t ms)
{
    if (!IsLoaded() || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    const int frame = m_file.FrameAt(ms);
    // Skips the work when this frame is already up, yet sets it again if other code changed the
    // host's cursor meanwhile. The order of the tests matters: m_shownFrame equals a frame only
    // after an earlier Show has sized m_host.
    if (frame == m_shownFrame && SDL_GetCursor() == m_host[size_t(frame)])
        return;
    m_host.resize(m_file.frames.size(), nullptr);
    if (!m_host[size_t(frame)]) {
        CursorImage& img = m_file.frames[size_t(frame)];
        // The surface borrows the pixels of img instead of copying them. SDL_CreateColorCursor
        // makes its own copy, so the surface can be freed right afterwards.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(img.pixels.data(), img.width, img.height, 32,
                                                                  img.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
            return;
        m_host[size_t(frame)] = SDL_CreateColorCursor(surface, img.hotX, img.hotY);
        SDL_FreeSurface(surface);
        // A failed creation leaves the slot null, so the next Show tries again.
        if (!m_host[size_t(frame)])
            return;
    }
    SDL_SetCursor(m_host[size_t(frame)]);
    m_shownFrame = frame;
}
