// A scoped temporary directory for tests.  It also points the settings
// directory (GRIMVAST_CONFIG_DIR) at a "config" folder inside it and the
// player's folder (GRIMVAST_PLAYER_DIR) at a "player" folder inside it (not
// made until something is written there), restores the previous values and
// removes everything when it goes out of scope.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's host path, without a trailing '/'.
    const std::string& path() const { return m_path; }
    // path() + "/" + relative ('\' in `relative` kept as given).
    std::string Join(std::string_view relative) const;
    // The settings directory (inside this one).
    std::string ConfigDir() const { return m_path + "/config"; }
    // The player's folder (inside this one).
    std::string PlayerDir() const { return m_path + "/player"; }
    // Writes a file (creating its directories), path relative to this one, host separators.
    void WriteFile(std::string_view relative, std::string_view bytes) const;
    void WriteFile(std::string_view relative, const std::vector<uint8_t>& bytes) const;
    std::string ReadFile(std::string_view relative) const;   // empty when missing

private:
    std::string m_path;
    std::string m_savedConfig;
    bool m_hadConfig = false;
    std::string m_savedPlayer;
    bool m_hadPlayer = false;
};
