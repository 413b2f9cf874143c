// Animations: frames by direction, frame selection, FLIC loading, archiving.
#include "engine/anim_pix.h"

#include <algorithm>

#include "engine/flic.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/strings.h"

IMPLEMENT_SERIAL(CAnimPix, CObject, 1)

CAnimPix::~CAnimPix() { Empty(); }

void CAnimPix::Empty()
{
    m_frames.clear();
    if (m_flags & ANIM_OWNS_PALETTE)
        delete m_palette;
    m_palette = nullptr;
    m_flags &= ~ANIM_OWNS_PALETTE;
}

void CAnimPix::SetPalette(CPal* palette, bool owned)
{
    if ((m_flags & ANIM_OWNS_PALETTE) && m_palette != palette)
        delete m_palette;
    m_palette = palette;
    m_flags = owned && palette ? (m_flags | ANIM_OWNS_PALETTE) : (m_flags & ~ANIM_OWNS_PALETTE);
}

void CAnimPix::SetLayout(int flags, int directions, int storedDirections, int framesPerDirection, int frameDelay)
{
    m_flags = (flags & ~ANIM_OWNS_PALETTE) | (m_flags & ANIM_OWNS_PALETTE);
    m_directions = directions;
    m_storedDirections = storedDirections;
    m_framesPerDirection = framesPerDirection;
    m_frameDelay = frameDelay;
}

const uint16_t* CAnimPix::ColourTable() const { return m_palette ? m_palette->m_pixels : nullptr; }

int CAnimPix::SelectFrame(int* drawFlags, int angle, uint32_t time, int speed) const
{
    const int64_t count = static_cast<int64_t>(m_frames.size());
    if (count == 0)
        return 0;
    const int64_t n = m_framesPerDirection;
    const int flags = m_flags;
    int64_t frame = 0;
    if (time != 0 && n > 0) {
        // 64-bit: time x speed passes 32 bits within an hour at speed 100.
        const int64_t delay = std::max(m_frameDelay, 1);
        const int64_t t = std::max<int64_t>(int64_t(time) * speed / (delay * 100), 0);
        const bool rest = (flags & ANIM_REST_FRAME) != 0;
        if (flags & ANIM_LOOP) {
            frame = (rest && n > 1) ? t % (n - 1) + 1 : t % n;
        } else if ((flags & ANIM_ONCE) && t >= n) {
            frame = rest ? 0 : n - 1;
        } else if (flags & ANIM_PINGPONG) {
            if (rest && n > 2) {
                // Frames 1 to n - 1 forward, then back.
                const int64_t u = t % (2 * n - 3);
                frame = (u < n - 1 ? u : 2 * n - u - 4) + 1;
            } else if (rest) {
                frame = n - 1;
            } else {
                const int64_t u = t % (2 * n - 1);
                frame = u < n ? u : 2 * n - u - 2;
            }
        } else {
            // Past the end of the direction's frames: hold the last one.
            frame = std::min(t, n - 1);
        }
    }
    int64_t index = frame;
    const int64_t d = m_directions;
    const int64_t s = m_storedDirections;
    if (d != 0) {
        const int64_t a = angle & 255;
        int64_t i;
        if (flags & ANIM_MIRROR_X) {
            i = (d * ((a + 64) & 255) + 128) >> 8;
            if (i >= s) {
                if (i != 2 * s - 2 && drawFlags)
                    *drawFlags |= PIX_MIRROR_X;
                i = 2 * s - i - 2;
            }
        } else if (flags & ANIM_MIRROR_Y) {
            i = (d * a + 128) >> 8;
            if (i >= s) {
                if (i + 2 != 2 * s && drawFlags)
                    *drawFlags |= PIX_MIRROR_Y;
                i = 2 * s - i - 2;
            }
        } else {
            i = (d * ((a + 64) & 255) + 128) >> 8;
            if (i == d)
                i = 0;
        }
        index = frame + i * n;
    }
    if (index < 0)
        return 0;
    if (index >= count)
        return static_cast<int>(count - 1);
    return static_cast<int>(index);
}

CPix* CAnimPix::GetFrame(int* drawFlags, int angle, uint32_t time, int speed)
{
    if (m_frames.empty())
        return nullptr;
    return &m_frames[size_t(SelectFrame(drawFlags, angle, time, speed))];
}

CPix* CAnimPix::GetFrameAt(int frame, int direction)
{
    if (m_frames.empty())
        return nullptr;
    const int64_t index = int64_t(frame) + int64_t(direction) * m_framesPerDirection;
    const int64_t last = static_cast<int64_t>(m_frames.size()) - 1;
    return &m_frames[size_t(std::clamp<int64_t>(index, 0, last))];
}

void CAnimPix::OffsetHotSpots(int dx, int dy)
{
    for (CPix& pix : m_frames) {
        pix.m_hotX += dx;
        pix.m_hotY += dy;
    }
}

namespace {

constexpr int64_t kMaxAnimFrames = 65536;

// What one animation may decode, in pixels (frames x width x height): a
// million, and 1024 more for every byte of the file.  The game's animations
// stay far below this (at most about 50 pixels a byte); a small file
// claiming thousands of huge frames is refused before anything is
// allocated, and the time a load takes is bounded by the file's size.
int64_t AnimPixelBudget(int64_t fileSize)
{
    return (int64_t(1) << 20) + std::max<int64_t>(fileSize, 0) * 1024;
}

}  // namespace

bool CAnimPix::LoadFlc(const std::string& fileName, int storedDirections, int framesPerDirection, int flags,
                       bool transparentKey, bool centre)
{
    CFlic flic;
    if (!flic.Open(fileName, true, false))
        return false;
    storedDirections = std::max(storedDirections, 0);
    framesPerDirection = std::max(framesPerDirection, 0);
    int64_t frameCount = int64_t(storedDirections) * framesPerDirection;
    int perDirection = framesPerDirection;
    if (frameCount == 0) {
        frameCount = flic.FrameCount();
        perDirection = storedDirections ? static_cast<int>(frameCount / storedDirections) : flic.FrameCount();
    }
    // Frames the file has no picture for stay empty; the array is bounded.
    frameCount = std::min<int64_t>(frameCount, kMaxAnimFrames);
    const int w = flic.Width(), h = flic.Height();
    // Only the file's own frames: past them a preloaded player would go on
    // through the ring frame and start over.
    const int64_t available = std::min<int64_t>(frameCount, flic.FrameCount());
    if (available * w * h > AnimPixelBudget(flic.FileSize())) {
        ShowFileError(fileName, FormatString("%lld frame%s of %d x %d pixels %s more than a file of %lld bytes "
                                             "can hold; the animation is not loaded",
                                             static_cast<long long>(available), available == 1 ? "" : "s", w, h,
                                             available == 1 ? "is" : "are", static_cast<long long>(flic.FileSize())));
        return false;
    }

    // A palette owned from before stays only when the caller's flags keep it.
    const bool ownedBefore = (m_flags & ANIM_OWNS_PALETTE) != 0;
    m_frames.clear();
    m_flags = (flags & ~ANIM_OWNS_PALETTE) | (ownedBefore ? ANIM_OWNS_PALETTE : 0);
    m_framesPerDirection = perDirection;
    m_storedDirections = m_directions = storedDirections;
    m_frameDelay = flic.Delay();
    if (m_flags & ANIM_MIRROR_X) {
        m_directions = 2 * storedDirections - 2;
        if (m_flags & ANIM_MIRROR_Y)
            m_directions *= 2;
    } else if (m_flags & ANIM_MIRROR_Y) {
        m_directions = 2 * storedDirections - 2;
    }
    m_directions = std::max(m_directions, 0);

    m_frames.resize(size_t(frameCount));
    std::vector<uint8_t> buffer(size_t(w) * size_t(h), 0);
    for (int64_t i = 0; i < available; ++i) {
        if (!flic.NextFrame(buffer.data(), w)) {
            // A file that ends early or holds a damaged frame: refused
            // rather than kept with empty frames.
            ShowFileError(fileName, FormatString("frame %lld of %d is damaged or missing; the animation is not "
                                                 "loaded",
                                                 static_cast<long long>(i + 1), flic.FrameCount()));
            Empty();
            return false;
        }
        if (i == 0 && !m_palette) {
            m_palette = new CPal(flic.Palette());
            m_flags |= ANIM_OWNS_PALETTE;
            if (transparentKey) {
                const PalEntry& e = m_palette->Entry(buffer[0]);
                m_palette->MarkNearColours(PAL_TRANSPARENT, e.red, e.green, e.blue, 8);
            }
        }
        m_frames[size_t(i)].Create(w, h, buffer.data(), w, m_palette, PIX_RLE);
    }
    if (centre)
        OffsetHotSpots(w / 2, h / 2);
    return true;
}

void CAnimPix::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_flags) << int32_t(m_directions) << int32_t(m_storedDirections)
           << int32_t(m_framesPerDirection) << int32_t(m_frames.size()) << int32_t(m_frameDelay);
        ar.WriteObject(m_palette);
        for (CPix& pix : m_frames)
            pix.Serialize(ar);
        return;
    }
    if (g_archiveVersion != 1)
        return;
    Empty();
    int32_t flags = 0, directions = 0, stored = 0, perDirection = 0, count = 0, delay = 0;
    ar >> flags >> directions >> stored >> perDirection >> count >> delay;
    if (ar.Failed())
        return;
    // Every stored picture takes at least its six integers.
    const CMemFile* file = ar.GetFile();
    const size_t remaining = file ? file->GetLength() - file->GetPosition() : 0;
    if (count < 0 || size_t(count) > remaining / 24) {
        ar.SetFailed();
        return;
    }
    m_flags = flags & ~ANIM_OWNS_PALETTE;
    m_directions = directions;
    m_storedDirections = stored;
    m_framesPerDirection = perDirection;
    m_frameDelay = delay;
    // The palette is ours when the archive holds it as a new object; a back
    // reference belongs to whoever read it first.
    const bool fresh = ar.NextObjectIsNew();
    CObject* object = ar.ReadObject(RUNTIME_CLASS(CPal));
    CPal* palette = dynamic_cast<CPal*>(object);
    if (palette)
        SetPalette(palette, fresh);
    if (ar.Failed()) {
        Empty();
        return;
    }
    m_frames.resize(size_t(count));
    for (CPix& pix : m_frames) {
        pix.Serialize(ar);
        if (ar.Failed()) {
            Empty();
            return;
        }
    }
}
