/*
 * Keeps the one opener shared by the whole program, which OpenMovie calls with the path or, when
 * none is set, fails, and builds plain-colour clips in memory.
 */
#include "frontend/movie_player.h"

#include <algorithm>

namespace ui {

namespace {

MovieOpener& Opener()
{
    // Built on first use, so it is ready even if called during static initialisation.
    static MovieOpener opener;
    return opener;
}

}  // namespace

void SetMovieOpener(MovieOpener opener) { Opener() = std::move(opener); }

std::unique_ptr<MovieClip> OpenMovie(const std::string& hostPath, std::string* error)
{
    if (Opener()) return Opener()(hostPath, error);
    if (error) *error = "this program has no movie reader";
    return nullptr;
}

// ---- fake clips --------------------------------------------------------------

FakeClip::FakeClip(int frames, int width, int height, int frameMs, std::vector<uint32_t> colours, bool playable)
    : m_frames(frames), m_width(width), m_height(height), m_frameMs(frameMs), m_playable(playable)
{
    // Guarantees at least one picture, since Frame divides by their number.
    if (colours.empty()) colours.push_back(0);
    for (uint32_t c : colours) {
        std::vector<uint8_t> picture(size_t(width) * height * 3);
        for (size_t i = 0; i < picture.size(); i += 3) {
            picture[i] = uint8_t(c >> 16);
            picture[i + 1] = uint8_t(c >> 8);
            picture[i + 2] = uint8_t(c);
        }
        m_pictures.push_back(std::move(picture));
    }
}

const uint8_t* FakeClip::Frame(int index)
{
    if (index < 0 || index >= m_frames) return nullptr;
    // The pictures repeat: with two colours, frame 5 shows picture 1.
    return m_pictures[size_t(index) % m_pictures.size()].data();
}

}  // namespace ui
