/*
 * Makes a uniquely named directory, points two environment variables into it and, on destruction,
 * puts the variables back before deleting the tree. The platform layer's path cache is cleared
 * after the directories are set up, written to or removed, so that lookups do not rest on an
 * earlier state.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/files.h"

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
    // path afterwards.
    std::string base = std::filesystem::temp_directory_path().string() + "/grimvast-test-XXXXXX";
    if (!::mkdtemp(base.data()))
        throw std::runtime_error("cannot create a temporary directory");
    m_path = base;
    std::filesystem::create_directories(ConfigDir());
    if (const char* old = std::getenv("GRIMVAST_CONFIG_DIR")) {
        // The flag keeps a variable that was unset apart from one set to an empty value; the text
        // is copied because setenv may invalidate getenv's pointer.
        m_hadConfig = true;
        m_savedConfig = old;
    }
    ::setenv("GRIMVAST_CONFIG_DIR", ConfigDir().c_str(), 1);
    if (const char* old = std::getenv("GRIMVAST_PLAYER_DIR")) {
        m_hadPlayer = true;
        m_savedPlayer = old;
    }
    ::setenv("GRIMVAST_PLAYER_DIR", PlayerDir().c_str(), 1);
    plat::ClearPathCache();
}

TempDir::~TempDir()
{
    if (m_hadConfig)
        ::setenv("GRIMVAST_CONFIG_DIR", m_savedConfig.c_str(), 1);
    else
        ::unsetenv("GRIMVAST_CONFIG_DIR");
    if (m_hadPlayer)
        ::setenv("GRIMVAST_PLAYER_DIR", m_savedPlayer.c_str(), 1);
    else
        ::unsetenv("GRIMVAST_PLAYER_DIR");
    std::error_code ec;
    // Read-only files inside must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The error_code form reports a failure without throwing, which matters in a destructor.
    std::filesystem::remove_all(m_path, ec);
    plat::ClearPathCache();
}

std::string TempDir::Join(std::string_view relative) const
{
    return m_path + "/" + std::string(relative);
}

void TempDir::WriteFile(std::string_view relative, std::string_view bytes) const
{
    const std::filesystem::path p = Join(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    plat::ClearPathCache();
}

void TempDir::WriteFile(std::string_view relative, const std::vector<uint8_t>& bytes) const
{
    // The view borrows the vector's bytes without a copy, zero bytes included.
    WriteFile(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::ReadFile(std::string_view relative) const
{
    std::ifstream in(Join(relative), std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
