/*
 * Carries the option values between g_options, the settings file and the code that acts on them.
 * Loading runs through the two volume setters, so reading the file also changes the levels of the
 * running application; with no application object the values are only stored. Saving writes the
 * fields back under the same keys, and ApplyOptionsTo hands the battle settings to a battle's
 * fields.
 */
#include "shell/options.h"

#include <algorithm>

#include "platform/ini.h"
#include "shell/game_app.h"

COptions g_options;

namespace {

const char kSection[] = "Options";

std::string IniPath()
{
    CGameApp* app = GameApp();
    return app ? app->GetIniPath() : std::string();
}

}  // namespace

void COptions::Load()
{
    Load(IniPath());
}

bool COptions::Save() const
{
    return Save(IniPath());
}

void COptions::Load(const std::string& ini)
{
    auto get = [&](const char* key, int def) { return plat::GetPrivateProfileInt(kSection, key, def, ini); };
    SetSoundVolume(get("SoundVol", 10));
    m_gameSpeed = std::clamp(get("GameSpeed", 4), 2, 6);
    m_shroud = get("Shroud", 1);
    m_fog = get("Fog", 1);
    m_aiPlayers = get("AIPlayers", 1);
    m_alliedVictory = get("AlliedVictory", 1);
    m_fastUI = get("FastUI", 0);
    m_voices = get("Voices", 1);
    SetMusicVolume(get("Music", 10));
    m_animCursors = get("AnimCursors", 1);
}

bool COptions::Save(const std::string& ini) const
{
    bool ok = true;
    auto put = [&](const char* key, int value) {
        // The write stands left of the &&, so one failed key does not keep the later ones from
        // being written, and ok stays false after it.
        ok = plat::WritePrivateProfileString(kSection, key, std::to_string(value).c_str(), ini) && ok;
    };
    // The field is public and can be assigned without its setter, so the range is enforced again
    // on the way out.
    put("SoundVol", std::clamp(m_soundVolume, 0, 10));
    put("GameSpeed", m_gameSpeed);
    put("Shroud", m_shroud);
    put("Fog", m_fog);
    put("AIPlayers", m_aiPlayers);
    put("AlliedVictory", m_alliedVictory);
    put("FastUI", m_fastUI);
    put("Voices", m_voices);
    put("Music", std::clamp(m_musicVolume, 0, 10));
    put("AnimCursors", m_animCursors);
    return ok;
}

void COptions::SetSoundVolume(int v)
{
    m_soundVolume = std::clamp(v, 0, 10);
    if (CGameApp* app = GameApp())
        app->Services().SetMasterVolume(m_soundVolume);
}

void COptions::SetMusicVolume(int v)
{
    m_musicVolume = std::clamp(v, 0, 10);
    if (CGameApp* app = GameApp())
        app->Services().SetStreamVolume(m_musicVolume);
}

std::string COptions::ArrowCursorPath(const std::string& dataDir) const
{
    return dataDir + "\\UI\\" + (m_animCursors ? "arrow.ani" : "arrow.cur");
}

std::string COptions::WaitCursorPath(const std::string& dataDir) const
{
    return dataDir + "\\UI\\" + (m_animCursors ? "wait.ani" : "wait.cur");
}

bool COptions::LoadCursors()
{
    CGameApp* app = GameApp();
    if (!app)
        return false;
    // Both loads run before their results are joined, so a missing arrow still lets the wait
    // cursor load.
    const bool arrow = app->g_arrowCursor.Load(ArrowCursorPath(app->GetBaseDir()));
    const bool wait = app->g_waitCursor.Load(WaitCursorPath(app->GetBaseDir()));
    return arrow && wait;
}

void ApplyOptionsTo(const COptions& options, BattleOptionFields& doc)
{
    // The inner limit lets 1 and 7 through, the outer one turns them into 2 and 6.
    const int speed = std::clamp(std::clamp(options.m_gameSpeed, 1, 7), 2, 6);
    doc.speed = int16_t(speed);
    // Speed 4 gives 4 / 1000 / 4 = 0.001, the default in BattleOptionFields; speed 6 gives 0.0015.
    doc.speedFactor = float(speed / 1000.0 / 4.0);
    // Changes one bit and keeps the others; a non-zero option counts as on.
    auto setFlag = [&](uint16_t bit, int on) { doc.flags = on ? uint16_t(doc.flags | bit) : uint16_t(doc.flags & ~bit); };
    if (!(doc.flags & 0x80)) {
        setFlag(0x10, options.m_shroud);
        setFlag(0x20, options.m_fog);
    }
    setFlag(0x02, options.m_aiPlayers);
    setFlag(0x40, options.m_alliedVictory);
}
