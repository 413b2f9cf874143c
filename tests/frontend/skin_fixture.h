// What the front end's tests share: the headless platform with a screen to
// draw on, the custom button classes registered, fake clips served by
// name, and every skin sound recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "frontend/movie_player.h"
#include "frontend/screen_skin.h"
#include "platform/msgbox.h"
#include "support/headless.h"
#include "support/played_sound.h"
#include "support/ui_driver.h"

// Replaces the front end's movie and sound outlets with fakes, so that tests can run skinned
// dialogs without real media. A test describes clips in the clips map before a dialog asks for
// them; the opener looks each one up by lower-case file name, notes the request in opened and
// builds a fake clip from its traits. Sounds are only recorded, in the order they were asked for.
struct FakeClipTraits {
    int frames = 10;
    int width = 40, height = 30;
    int frameMs = 20;
    uint32_t colour = 0x00FF00;
    bool playable = true;
};

class SkinFixture : public ::testing::Test {
protected:
    SkinFixture()
    {
        RegisterFancyButtonClass();
        RegisterPixButtonClass();
        SetSkinDirectories("data", "media");
        ui::SetClipTicker(CMoviePane::TickAll);
        ui::SetMovieOpener([this](const std::string& path, std::string* error) -> std::unique_ptr<ui::MovieClip> {
            // Directories are cut off at either kind of slash, so "media\\Intro.AVI" is looked up
            // as "intro.avi".
            std::string name = path.substr(path.find_last_of("/\\") + 1);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            opened.push_back(name);
            auto it = clips.find(name);
            if (it == clips.end()) {
                if (error) *error = "no such file";
                return nullptr;
            }
            const FakeClipTraits& s = it->second;
            return std::make_unique<ui::FakeClip>(s.frames, s.width, s.height, s.frameMs,
                                                  std::vector<uint32_t>{s.colour}, s.playable);
        });
        SetSkinSoundPlayer([this](int id, int loop, int volume, int frequency, int pan) {
            sounds.push_back({id, loop, volume, frequency, pan});
            // The count after the push serves as the handle, so the first sound gets 1.
            return int(sounds.size());
        });
    }
    ~SkinFixture() override
    {
        // The opener and the sound player hold a pointer to this fixture and must be gone before
        // it is.
        ui::SetMovieOpener(nullptr);
        SetSkinSoundPlayer(nullptr);
        SetSkinDirectories("", "");
        ui::ForgetPictures();
    }

    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : plat::MessageBoxLog())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Declared first, so the platform is up before the screen is made and outlives it.
    HeadlessPlatform platform;
    UiScreen screen;
    std::map<std::string, FakeClipTraits> clips;   // by lower-case file name
    std::vector<std::string> opened;
    std::vector<PlayedSound> sounds;
};

// 8-bit channels of a colour after a trip through the 5-6-5 screen.
inline uint32_t Shown565(uint32_t rgb)
{
    // The top bits are repeated in the low ones, so full channels stay full: 0xFF gives 0xFF,
    // while a blue of 0x80 becomes 16 in five bits and returns as 0x84.
    const uint32_t r5 = (rgb >> 16 & 0xFF) >> 3, g6 = (rgb >> 8 & 0xFF) >> 2, b5 = (rgb & 0xFF) >> 3;
    return ((r5 << 3 | r5 >> 2) << 16) | ((g6 << 2 | g6 >> 4) << 8) | (b5 << 3 | b5 >> 2);
}
