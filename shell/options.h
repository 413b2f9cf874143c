// The player's ten option values, kept in the [Options] section of the
// settings file, and the arrow and wait cursors they choose.
#pragma once

#include <cstdint>
#include <string>

class COptions {
public:
    // Fields in their fixed order.
    int m_soundVolume = 10;     // "SoundVol" 0..10, effects (0 silent)
    int m_voices = 1;           // "Voices" unit acknowledgement voices
    int m_animCursors = 1;      // "AnimCursors" ".ani" instead of ".cur"
    int m_shroud = 1;           // "Shroud"
    int m_fog = 1;              // "Fog"
    int m_aiPlayers = 1;        // "AIPlayers"
    int m_alliedVictory = 1;    // "AlliedVictory"
    int m_gameSpeed = 4;        // "GameSpeed" 2..6
    int m_fastUI = 0;           // "FastUI" animations skipped, their sounds silenced
    int m_musicVolume = 10;     // "Music" 0..10, streamed music (0 silent)

    // Reads the ten keys of the application's settings file (defaults as
    // above); the volumes go through their setters, GameSpeed is limited
    // to 2..6, the flags are stored as read.
    void Load();
    // False when the file could not be written.
    bool Save() const;
    // Both with an explicit settings file.
    void Load(const std::string& iniPath);
    bool Save(const std::string& iniPath) const;

    // Limit to 0..10, store, and pass to the sound manager.
    void SetSoundVolume(int v);
    void SetMusicVolume(int v);

    // The cursor files the options choose, under the data directory's "\UI\".
    std::string ArrowCursorPath(const std::string& dataDir) const;
    std::string WaitCursorPath(const std::string& dataDir) const;
    // Loads them into the application's arrow and wait cursors; false when
    // either could not be read (that cursor is then left empty and the
    // host's own is used).
    bool LoadCursors();
};

// What a battle document takes from the options when it has no settings of
// its own: its speed, speed factor and option flags (0x02 computer
// players, 0x10 shroud, 0x20 fog, 0x40 allied victory; shroud and fog stay
// as they are when the scenario is locked, 0x80).
struct BattleOptionFields {
    int16_t speed = 4;
    float speedFactor = 0.001f;
    uint16_t flags = 0;
};
void ApplyOptionsTo(const COptions& options, BattleOptionFields& doc);

extern COptions g_options;
