// The options, callsign and rankings screens driven through their controls.
#include "setup_fixture.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sound_manager.h"
#include "frontend/settings_screens.h"
#include "platform/app.h"
#include "platform/ini.h"
#include "shell/net_session.h"
#include "shell/options.h"

namespace {

class SettingsTest : public SetupFixture {
protected:
    ui::Dialog* Active() { return ui::Dialog::Active(); }
    bool Opened()
    {
        auto* d = dynamic_cast<CSkinDialog*>(Active());
        // Buttons become enabled when the opening ends, so the scripts wait for this before they
        // click. The cast also gives null when no dialog is active or it has no skin, and then the
        // wait simply goes on.
        return d && d->Skin().m_finished == 1;
    }
    // Clicks a slider where position `pos` lies.
    UiDriver& Slide(UiDriver& d, int id, int pos)
    {
        // The script is written before RunModal, when the slider does not exist yet. The thumb
        // position is therefore looked up in a step of its own, while the screen is open, and the
        // next step clicks there.
        return d.Do([this, id, pos] {
            auto* s = dynamic_cast<ui::SliderControl*>(Active()->Item(id));
            ASSERT_NE(s, nullptr);
            m_slideX = s->ThumbX(pos);
            m_slideY = (s->WindowRect().top + s->WindowRect().bottom) / 2;
        }).Do([this] {
            SDL_Event e{};
            for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                // SDL_Event is a union, so it is cleared for each type to keep the motion fields
                // from showing through in the button events.
                e = {};
                e.type = type;
                if (type == SDL_MOUSEMOTION) {
                    e.motion.x = m_slideX, e.motion.y = m_slideY;
                } else {
                    e.button.button = SDL_BUTTON_LEFT;
                    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                    e.button.x = m_slideX, e.button.y = m_slideY;
                }
                plat::PostAppEvent(e);
            }
        });
    }
    std::string IniCommGuid() { return app.ReadCommGuid(); }
    // Members and not locals, because Slide has returned long before its steps run. Several slides
    // may share them, since each looks up its own position just before clicking.
    int m_slideX = 0, m_slideY = 0;
};

// Only what joins two machines is offered; any other text (an old setting
// of the in-process network among them) plays over the Internet protocol.
// The in-process network is the tests' alone.
TEST(NetConnections, GuidTextsChooseProviderAndTurnInterval)
{
    const char* kOldLoopback = "{5B7C1E92-4A0D-4F6B-9C38-2E71D0A4B6F5}";
    ASSERT_EQ(NetConnections().size(), 1u);
    EXPECT_EQ(NetProviderForCommGuid(NetConnections()[0].guidText), plat::NetProvider::Internet);
    EXPECT_EQ(NetProviderForCommGuid(kOldLoopback), plat::NetProvider::Internet);
    EXPECT_EQ(NetProviderForCommGuid(""), plat::NetProvider::Internet);
    // The switch changes what the same text stands for, and it is global, so it is turned off
    // again before the remaining checks.
    UseInProcessNetwork(true);
    EXPECT_EQ(NetProviderForCommGuid(NetConnections()[0].guidText), plat::NetProvider::Loopback);
    UseInProcessNetwork(false);
    EXPECT_EQ(NetProviderForCommGuid(NetConnections()[0].guidText), plat::NetProvider::Internet);
    // The Internet protocol's text is the one the settings file has always
    // used for it; it chooses 200 ms turns, anything else 100.
    EXPECT_STREQ(NetConnections()[0].guidText, "{36E95EE0-8577-11CF-960C-0080C7534E82}");
    EXPECT_EQ(TurnIntervalForCommGuid(NetConnections()[0].guidText), 200);
    EXPECT_EQ(TurnIntervalForCommGuid(kOldLoopback), 100);
}

TEST_F(SettingsTest, OptionsConfirmTakesEveryValueAndTheConnection)
{
    g_options = COptions{};
    g_options.m_fog = 1;
    g_options.m_fastUI = 0;
    // Starts from a value other than 200, so that the interval checked at the end must have come
    // from the chosen connection.
    g_netSession.SetInterval(100);
    bool initial[3] = {};
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the options screen").Do([&] {
        // The opening state is noted here and checked after the dialog has closed. The speed
        // slider should stand at the default 4, and with no connection saved yet the list has no
        // selection, which is -1.
        initial[0] = dynamic_cast<ui::ButtonControl*>(Active()->Item(kOptFog))->Checked();
        initial[1] = dynamic_cast<ui::SliderControl*>(Active()->Item(kOptSpeedSlider))->GetPos() == 4;
        initial[2] = dynamic_cast<ui::ListBoxControl*>(Active()->Item(kOptProviderList))->GetCurSel() == -1;
    });
    Slide(d, kOptSoundSlider, 3);
    Slide(d, kOptMusicSlider, 6);
    Slide(d, kOptSpeedSlider, 6);
    d.Click(kOptFog).Click(kOptFastUI).Click(kOptVoices).ClickRow(kOptProviderList, 0).Click(kOptConfirm);
    COptionsDialog dialog;
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_TRUE(initial[0] && initial[1] && initial[2]);
    EXPECT_EQ(g_options.m_soundVolume, 3);
    EXPECT_EQ(g_options.m_musicVolume, 6);
    EXPECT_EQ(g_options.m_gameSpeed, 6);
    EXPECT_EQ(g_options.m_fog, 0);
    EXPECT_EQ(g_options.m_fastUI, 1);
    EXPECT_EQ(g_options.m_voices, 0);
    // The shroud box is not touched, so this shows that confirming leaves an unchanged setting at
    // its default.
    EXPECT_EQ(g_options.m_shroud, 1);
    EXPECT_EQ(IniCommGuid(), "{36E95EE0-8577-11CF-960C-0080C7534E82}");
    EXPECT_EQ(g_netSession.Interval(), 200);
    EXPECT_EQ(dialog.ConnectionKind(), 0);

    // The list offers that one connection alone, and opens on it next time.
    int shown = -2, rows = -1;
    UiDriver third;
    third.Until([&] { return Opened(); }, 5000, "the options screen a third time")
        .Do([&] {
            auto* list = dynamic_cast<ui::ListBoxControl*>(Active()->Item(kOptProviderList));
            shown = list->GetCurSel();
            rows = list->Count();
        })
        .Click(kOptAbort);
    COptionsDialog third_;
    EXPECT_EQ(third_.RunModal(), 0);
    // Row 0 is selected because the first run saved that connection. The starting values -2 and -1
    // are results the list would not give, so a step that did not run is noticed.
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(rows, 1);
}

// Without a sound device the game runs silent: the options screen shows
// the sound controls disabled and says why, inside its note.
TEST_F(SettingsTest, OptionsWithoutASoundDeviceDisableTheSoundControlsAndSayWhy)
{
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // The text is copied, because the pointer from getenv may no longer be valid once the variable
    // is set again.
    const std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    plat::SetAudioBackend(plat::AudioBackend::Sdl);
    // The failure is expected, so its message is caught and kept out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(g_soundManager.Init(nullptr, 1, 1, 1), 0);
    testing::internal::GetCapturedStderr();
    // A variable that was not set has to be removed again, since an empty value is not the same as
    // none.
    if (old)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_FALSE(g_soundManager.DisabledReason().empty());
    // The element is read only when the check fails, and then the log has at least one entry, so
    // indexing it is sound.
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << plat::MessageBoxLog()[0];

    std::vector<bool> enabled;
    std::string note;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the options screen")
        .Do([&] {
            // The speed slider is included for contrast: it has nothing to do with sound and must
            // stay enabled while the other three are disabled.
            for (int id : {kOptSoundSlider, kOptMusicSlider, kOptVoices, kOptSpeedSlider})
                enabled.push_back(Active()->Item(id)->IsEnabled());
            note = Active()->Item(kOptSoundOff)->Text();
        })
        .Click(kOptAbort);
    COptionsDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 0);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true}));
    // Broken into lines at spaces.
    std::replace(note.begin(), note.end(), '\n', ' ');
    // rfind with position 0 tests for a prefix. The rest of the note is the reason given by SDL
    // and is left open.
    EXPECT_EQ(note.rfind("Sound is off. SDL audio Failed - Opening the sound device:", 0), 0u) << note;

    plat::SetAudioBackend(plat::AudioBackend::Headless);
    // The sound manager is global and was left disabled above, so it is started again on the
    // headless device for the tests that follow.
    EXPECT_EQ(g_soundManager.Init(nullptr, 1, 1, 1), 1);
    plat::SetAudioBackend(plat::AudioBackend::Default);
}

TEST_F(SettingsTest, OptionsAbortKeepsAllButTheSoundVolumeAlreadyHeard)
{
    g_options = COptions{};
    // 120 is neither of the intervals that a connection text can choose, so any change made by the
    // aborted dialog would show.
    g_netSession.SetInterval(120);
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the options screen");
    Slide(d, kOptSoundSlider, 2);
    Slide(d, kOptSpeedSlider, 2);
    d.Click(kOptShroud).ClickRow(kOptProviderList, 0).Click(kOptAbort);
    COptionsDialog dialog;
    ASSERT_EQ(dialog.RunModal(), 0);
    // The volume takes effect while the slider moves and survives the abort, whereas the speed,
    // also moved to 2, is back at 4.
    EXPECT_EQ(g_options.m_soundVolume, 2);
    EXPECT_EQ(g_options.m_gameSpeed, 4);
    EXPECT_EQ(g_options.m_shroud, 1);
    EXPECT_EQ(IniCommGuid(), "");
    EXPECT_EQ(g_netSession.Interval(), 120);
    // Each setting change was heard.
    EXPECT_GE(std::count_if(sounds.begin(), sounds.end(), [](const PlayedSound& s) { return s.id == 3; }), 3);
}

TEST_F(SettingsTest, CallsignIsCutTo16AndKeepsTheChosenColour)
{
    g_callsign.clear();
    g_localPlayer = 0;
    uint32_t chosen = 0;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the callsign screen")
        .Click(kCsCombo)
        .Type("Abcdefghijklmnopqrst")
        .ClickRow(kCsColours, 3)
        .Do([&] { chosen = dynamic_cast<ui::ListBoxControl*>(Active()->Item(kCsColours))->GetItemData(3); })
        .Click(kCsBiography)
        .Type("Quiet type.")
        .Until([&] { return Active()->Item(kCsConfirm)->IsVisible(); }, 2000, "the confirm panel")
        .Click(kCsConfirm);
    CCallsignDialog dialog;
    ASSERT_EQ(dialog.RunModal(), 1);
    // Twenty letters were typed, a to t, and the sixteenth is p.
    EXPECT_EQ(g_callsign, "Abcdefghijklmnop");
    const int entry = g_playerRoster.Find("Abcdefghijklmnop");
    // Find gives 0 when there is no such name, so 0 cannot be used as an entry below.
    ASSERT_NE(entry, 0);
    const CPlayer& p = g_playerRoster.Entry(entry);
    EXPECT_EQ(p.GetName(), "Abcdefghijklmnop");
    EXPECT_EQ(p.biography, "Quiet type.");
    // The swatches run from dark to bright; the fourth is (255, 0, 160).
    EXPECT_EQ(chosen, 0xA000FFu);
    // The colour is packed to 16 bits with five for red, six for green and five for blue. Red 255
    // gives 0xF800 and blue 160 / 8 = 20 gives 0x14, together 0xF814.
    EXPECT_EQ(p.color, 0xF814);
    EXPECT_TRUE(p.flags & kPlayerProtected);
    EXPECT_EQ(GetPlayer(0).GetName(), "Abcdefghijklmnop");
    EXPECT_EQ(GetPlayer(0).color, 0xF814);
}

TEST_F(SettingsTest, CallsignShowsAKnownPlayerAndAbortRestores)
{
    CPlayer known;
    known.SetName("Vesper");
    known.biography = "Night driver.";
    // The roster keeps the packed colour, so the dialog has to find the full swatch that belongs
    // to it. The check on the swatch below covers that way back.
    known.color = PackColour16(kPlayerColours[7]);
    known.flags |= kPlayerProtected;
    g_playerRoster.Add(known);
    // Three letters, matched by the three backspaces below that empty the field before the new
    // name is typed.
    g_callsign = "Old";
    std::string bio;
    uint32_t swatch = 0;
    std::vector<std::string> names;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the callsign screen")
        .Do([&] {
            auto* combo = dynamic_cast<ui::ComboBoxControl*>(Active()->Item(kCsCombo));
            for (int i = 0; i < combo->Count(); ++i) names.push_back(combo->GetText(i));
        })
        .Click(kCsCombo)
        .Key(SDLK_BACKSPACE)
        .Key(SDLK_BACKSPACE)
        .Key(SDLK_BACKSPACE)
        .Type("vesper")
        .Do([&] {
            bio = Active()->Item(kCsBiography)->Text();
            auto* colours = dynamic_cast<ui::ListBoxControl*>(Active()->Item(kCsColours));
            swatch = colours->GetCurSel() >= 0 ? colours->GetItemData(colours->GetCurSel()) : 0;
        })
        .Click(kCsAbort);
    CCallsignDialog dialog;
    // Aborting this dialog returns 1, unlike the options screen, which returns 0. The result does
    // not tell an abort from a confirm here; the restored callsign does.
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(names, std::vector<std::string>{"Vesper"});
    // The name was typed as "vesper" and still found the player "Vesper", so the lookup ignores
    // case.
    EXPECT_EQ(bio, "Night driver.");
    EXPECT_EQ(swatch, kPlayerColours[7]);
    EXPECT_EQ(g_callsign, "Old");
}

TEST_F(SettingsTest, RankingsRunFromTheHighestScoreByNumber)
{
    // The scores go in out of order, and one has seven digits although the lines pad to six.
    // Sorted as text, "999999" would rank above "1500000"; the expected list has them by value.
    const std::pair<const char*, int> players[] = {{"Low", 5}, {"Mid", 120}, {"Million", 1500000}, {"Near", 999999}};
    for (const auto& [name, score] : players) {
        CPlayer p;
        p.SetName(name);
        p.score = score;
        p.biography = std::string(name) + " bio";
        g_playerRoster.Add(p);
    }
    std::vector<std::string> texts;
    for (const RankingLine& line : RankingLines()) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"1500000\tMillion", "999999\tNear", "000120\tMid", "000005\tLow"}));

    std::string rank, bio, secondRank;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the rankings screen")
        .Do([&] {
            rank = Active()->Item(kRkRank)->Text();
            bio = Active()->Item(kRkBiography)->Text();
        })
        .ClickRow(kRkList, 2)
        .Do([&] { secondRank = Active()->Item(kRkRank)->Text(); })
        .Click(kRkConfirm);
    CRankingDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
    // Read before any row is clicked, so the screen must open with the first line, the 1500000
    // points, already selected.
    EXPECT_EQ(rank, "Unbelievable");
    EXPECT_EQ(bio, "Million bio");
    // Row 2 counts from zero and is "Mid" with 120 points, so the rank text has to follow the
    // selection.
    EXPECT_EQ(secondRank, "Rookie");
}

}  // namespace
