// Keys as the view receives them and the chat line: SDL events become key
// messages in the order down, character, up; a line typed in a network
// battle travels as the chat message to the other machine and is shown
// there once, never on the sender's own screen.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/game_message.h"
#include "engine/palette.h"
#include "platform/keys.h"
#include "platform/net_loopback.h"
#include "shell/battle_net_client.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/game_view.h"
#include "shell/net_session.h"
#include "support/ascii_map.h"
#include "support/headless.h"
#include "support/loopback_battle.h"
#include "units/player.h"

namespace {

SDL_Event KeyEvent(uint32_t type, SDL_Keycode sym, uint16_t mod = 0, uint8_t repeat = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

SDL_Event TextEvent(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

std::string Trace(const std::vector<SDL_Event>& events)
{
    std::string out;
    for (const SDL_Event& e : events)
        for (const plat::KeyMessage& k : plat::TranslateKeyEvent(e)) {
            const char* kind = k.kind == plat::KeyMessageKind::Down ? "d" : k.kind == plat::KeyMessageKind::Char ? "c" : "u";
            out += std::string(kind) + std::to_string(k.code) + " ";
        }
    return out;
}

TEST(KeyMessages, DownCharacterUpWithBackspaceAndEnterAsCharacters)
{
    // "h" typed, Backspace held with one repeat, Enter; a key without a code.
    const std::string trace = Trace({
        KeyEvent(SDL_KEYDOWN, SDLK_h), TextEvent("h"), KeyEvent(SDL_KEYUP, SDLK_h),
        KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE), KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE, 0, 1),
        KeyEvent(SDL_KEYUP, SDLK_BACKSPACE),
        KeyEvent(SDL_KEYDOWN, SDLK_RETURN), KeyEvent(SDL_KEYUP, SDLK_RETURN),
        KeyEvent(SDL_KEYDOWN, SDLK_CAPSLOCK), TextEvent("\xC3\xA9"),   // e acute: 0xE9
    });
    EXPECT_EQ(trace, "d72 c104 u72 d8 c8 d8 c8 u8 d13 c13 u13 c233 ");
    // Arrows, F-keys, Pause and the "/" key have their codes.
    EXPECT_EQ(plat::VirtualKeyFromSdl(SDLK_LEFT), 0x25);
    EXPECT_EQ(plat::VirtualKeyFromSdl(SDLK_F3), 0x72);
    EXPECT_EQ(plat::VirtualKeyFromSdl(SDLK_F4), 0x73);
    EXPECT_EQ(plat::VirtualKeyFromSdl(SDLK_PAUSE), 0x13);
    EXPECT_EQ(plat::VirtualKeyFromSdl(SDLK_SLASH), 0xBF);
}

// Each key message carries the modifiers of its event; a release also
// those its key was pressed with, so that Ctrl let go a moment before the
// digit still counts.
TEST(KeyMessages, AReleaseCarriesTheModifiersItsKeyWasPressedWith)
{
    struct Step {
        SDL_Event event;
        unsigned mods;   // of the message it gives
    };
    const unsigned ctrlShift = plat::kKeyCtrl | plat::kKeyShift;
    const std::vector<std::vector<Step>> strokes = {
        // Ctrl+Shift+9 pressed; Ctrl and Shift up before the 9.
        {{KeyEvent(SDL_KEYDOWN, SDLK_9, KMOD_LCTRL | KMOD_RSHIFT), ctrlShift},
         {KeyEvent(SDL_KEYUP, SDLK_LCTRL, KMOD_RSHIFT), plat::kKeyShift},
         {KeyEvent(SDL_KEYUP, SDLK_RSHIFT), 0},
         {KeyEvent(SDL_KEYUP, SDLK_9), ctrlShift}},
        // The next 9 alone: nothing left over from the last one.
        {{KeyEvent(SDL_KEYDOWN, SDLK_9), 0}, {KeyEvent(SDL_KEYUP, SDLK_9), 0}},
        // Ctrl pressed while the 1 is held (one repeat) and still down at its release.
        {{KeyEvent(SDL_KEYDOWN, SDLK_1), 0},
         {KeyEvent(SDL_KEYDOWN, SDLK_1, KMOD_RCTRL, 1), plat::kKeyCtrl},
         {KeyEvent(SDL_KEYUP, SDLK_1, KMOD_RCTRL), plat::kKeyCtrl}},
        // Alt alone.
        {{KeyEvent(SDL_KEYDOWN, SDLK_q, KMOD_LALT), plat::kKeyAlt}, {KeyEvent(SDL_KEYUP, SDLK_q), plat::kKeyAlt}},
    };
    for (const std::vector<Step>& stroke : strokes)
        for (const Step& step : stroke) {
            const std::vector<plat::KeyMessage> got = plat::TranslateKeyEvent(step.event);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].mods, step.mods) << "key " << step.event.key.keysym.sym << " type " << step.event.type;
        }
}

TEST(ChatMessage, LayoutIsTheTextAtSixWithTenBytesMore)
{
    const std::vector<uint8_t> msg = MakeChatMessage("Al: x");
    const std::vector<uint8_t> want = {21, 0, 0, 0, 0, 0, 'A', 'l', ':', ' ', 'x', 0, 0, 0, 0};
    EXPECT_EQ(msg, want);
}

// The screen of the other machine: what it shows and plays.
struct RecordingClient : BattleNetClient {
    std::vector<std::string> lines;
    std::vector<int> sounds;
    void AddMessageLine(const std::string& text) override { lines.push_back(text); }
    void PlaySound(int id) override { sounds.push_back(id); }
};

struct ChatServices : GameViewServices {
    bool PanelShown() const override { return true; }
    bool PanelAnimating() const override { return false; }
};

// This machine is Alpha's (player 1); the loopback peer is Bravo's.
class ChatTest : public LoopbackBattleTest {
protected:
    void SetUp() override
    {
        LoopbackBattleTest::SetUp();
        savedState = g_appState;
        g_appState = kStateBattle;
        view.SetServices(&services);
    }
    void TearDown() override
    {
        g_appState = savedState;
        g_localPlayer = 0;
        for (int p = 1; p <= 2; ++p) GetPlayer(p).Init();
        LoopbackBattleTest::TearDown();
    }
    std::vector<std::vector<uint8_t>> Received() { return PeerReceived(); }
    void Type(const std::string& text)
    {
        for (char c : text) view.OnChar(static_cast<unsigned char>(c));
    }

    int savedState = 0;
    ChatServices services;
    CGameView view;
};

TEST_F(ChatTest, ATypedLineShowsOnceOnTheOtherMachineAndNotOnTheSender)
{
    view.OnChar('\r');   // Enter opens the chat page
    ASSERT_EQ(view.PanelPage(), kPageChat);
    Type("hi");
    view.OnChar('\b');
    Type("o");
    EXPECT_EQ(services.Button(19).caption, "ho_");
    view.OnKeyUp('M');   // hotkeys wait while typing
    EXPECT_EQ(view.PanelPage(), kPageChat);
    view.OnChar('\r');
    EXPECT_EQ(view.PanelPage(), kPageMain);
    EXPECT_EQ(view.ChatLine(), "");
    EXPECT_EQ(services.Button(19).caption, "_");

    const auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    const std::vector<uint8_t>& msg = got[0];
    ASSERT_EQ(msg.size(), std::string("Alpha: ho").size() + 10);
    EXPECT_EQ(msg[0], 21);
    EXPECT_EQ(msg[2], 1);   // sender
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.data() + 6)), "Alpha: ho");

    // Bravo's machine shows it once, with the chat sound.
    RecordingClient bravo;
    g_localPlayer = 2;
    bravo.Execute(msg.data(), msg.size());
    EXPECT_EQ(bravo.lines, (std::vector<std::string>{"Alpha: ho"}));
    EXPECT_EQ(bravo.sounds, (std::vector<int>{132}));
    // The sender's machine runs its own message in its turn and shows nothing.
    RecordingClient alpha;
    g_localPlayer = 1;
    alpha.Execute(msg.data(), msg.size());
    EXPECT_TRUE(alpha.lines.empty());
    EXPECT_TRUE(alpha.sounds.empty());

    // An empty line sends nothing.
    view.OnChar('\r');
    view.OnChar('\r');
    EXPECT_TRUE(Received().empty());
}

TEST_F(ChatTest, TheLineIsCappedAndGoesOnlyToTheChosenSide)
{
    view.ShowPanelPage(kPageChat);
    Type(std::string(300, 'x'));
    EXPECT_EQ(view.ChatLine().size(), CGameView::kMaxChatLine);
    // Allies only: Bravo is no ally, so nothing is sent to it.
    view.SendChat(2);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(view.ChatLine(), "");
    Type("to the enemy");
    const int stored = g_netSession.StoredCount(1);
    view.SendChat(1);
    const auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    // A line to some players only: type 25, outside the turns (no sequence,
    // nothing kept in the sender's row for others to ask for).
    EXPECT_EQ(got[0][0], 25);
    EXPECT_EQ(got[0][2], 1);
    EXPECT_EQ(got[0][3], 0);
    EXPECT_EQ(g_netSession.StoredCount(1), stored);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].data() + 6)), "Alpha: to the enemy");
}

}  // namespace
