#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

std::string Win(const TempDir& dir, const std::string& rest) { return dir.path() + rest; }

TEST(Files, GamePathsResolveCaseInsensitively)
{
    TempDir dir;
    dir.WriteFile("ui/xhair0.flc", "flic");
    dir.WriteFile("Units/Art/Tank.FLC", "tank");

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::ReadWholeFile(Win(dir, "\\UI\\XHAIR0.FLC"), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "flic");
    FILE* f = plat::OpenFile(Win(dir, "\\Ui\\XHair0.flc"), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    struct Case { const char* game; const char* host; };
    const Case cases[] = {
        {"\\UNITS\\ART\\TANK.FLC", "/Units/Art/Tank.FLC"},
        {"\\units\\art\\tank.flc", "/Units/Art/Tank.FLC"},
        {"/units//ART/tank.flc", "/Units/Art/Tank.FLC"},
        // New names keep their own spelling inside directories whose case is re-used.
        {"\\UNITS\\ART\\NEW.FLC", "/Units/Art/NEW.FLC"},
        {"\\UNITS\\NewDir\\Sub\\X.DTA", "/Units/NewDir/Sub/X.DTA"},
        {"\\ui\\", "/ui/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ResolvePath(Win(dir, c.game)), dir.path() + c.host) << c.game;
    EXPECT_EQ(plat::FileSize(Win(dir, "\\UNITS\\ART\\TANK.FLC")), 4);
    EXPECT_EQ(plat::FileSize(Win(dir, "\\UNITS\\ART\\NONE.FLC")), -1);
    EXPECT_TRUE(plat::IsDirectory(Win(dir, "\\UNITS\\art")));
    EXPECT_FALSE(plat::FileExists(Win(dir, "\\UNITS\\ART\\NONE.FLC")));
}

TEST(Files, FilesCreatedLaterAreFoundDespiteTheCache)
{
    TempDir dir;
    dir.WriteFile("saves/keep.txt", "1");
    EXPECT_FALSE(plat::FileExists(Win(dir, "\\SAVES\\LATER.BFD")));   // caches the listing
    // Created behind the cache's back.
    std::filesystem::create_directories(dir.Join("saves"));
    { std::FILE* f = std::fopen(dir.Join("saves/Later.bfd").c_str(), "wb"); std::fclose(f); }
    EXPECT_EQ(plat::ResolvePath(Win(dir, "\\SAVES\\LATER.BFD")), dir.Join("saves/Later.bfd"));
}

TEST(Files, AtomicWriteReplacesAndLeavesNothingBehind)
{
    TempDir dir;
    dir.WriteFile("Settings.INI", "old contents");
    const std::string target = Win(dir, "\\settings.ini");
    ASSERT_TRUE(plat::WriteFileAtomic(target, "new", 3));
    EXPECT_EQ(dir.ReadFile("Settings.INI"), "new");   // the existing name is kept
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Settings.INI", "config"}));

    // Read-only files are neither replaced nor deleted.
    ASSERT_TRUE(plat::SetReadOnly(target, true));
    EXPECT_TRUE(plat::IsReadOnly(target));
    EXPECT_FALSE(plat::WriteFileAtomic(target, "x", 1));
    EXPECT_FALSE(plat::DeleteFile(target));
    EXPECT_EQ(dir.ReadFile("Settings.INI"), "new");
    ASSERT_TRUE(plat::SetReadOnly(target, false));
    EXPECT_FALSE(plat::IsReadOnly(target));
    EXPECT_TRUE(plat::DeleteFile(target));
    EXPECT_FALSE(plat::FileExists(target));
    EXPECT_FALSE(plat::DeleteFile(target));

    // Writing into a directory that does not exist fails cleanly.
    EXPECT_FALSE(plat::WriteFileAtomic(Win(dir, "\\NoDir\\x.dta"), "x", 1));
}

TEST(Files, CopyRenameAndCreateDirectory)
{
    TempDir dir;
    ASSERT_TRUE(plat::CreateDirectory(Win(dir, "\\Players\\Deep\\er")));
    EXPECT_TRUE(plat::CreateDirectory(Win(dir, "\\PLAYERS\\DEEP")));   // already there
    EXPECT_TRUE(std::filesystem::is_directory(dir.Join("Players/Deep/er")));
    dir.WriteFile("Players/a.dta", "abc");
    EXPECT_TRUE(plat::CopyFile(Win(dir, "\\PLAYERS\\A.DTA"), Win(dir, "\\PLAYERS\\B.DTA"), true));
    EXPECT_EQ(dir.ReadFile("Players/B.DTA"), "abc");
    EXPECT_FALSE(plat::CopyFile(Win(dir, "\\PLAYERS\\A.DTA"), Win(dir, "\\PLAYERS\\B.DTA"), true));
    EXPECT_TRUE(plat::CopyFile(Win(dir, "\\PLAYERS\\A.DTA"), Win(dir, "\\PLAYERS\\b.dta"), false));
    EXPECT_FALSE(plat::CopyFile(Win(dir, "\\PLAYERS\\NONE"), Win(dir, "\\PLAYERS\\C"), false));
    EXPECT_FALSE(plat::RenameFile(Win(dir, "\\PLAYERS\\A.DTA"), Win(dir, "\\PLAYERS\\B.DTA")));
    EXPECT_TRUE(plat::RenameFile(Win(dir, "\\PLAYERS\\A.DTA"), Win(dir, "\\PLAYERS\\C.DTA")));
    EXPECT_EQ(dir.ReadFile("Players/C.DTA"), "abc");
    EXPECT_FALSE(plat::FileExists(Win(dir, "\\PLAYERS\\A.DTA")));
}

TEST(Files, FindFirstNextMatchesWildcardsInSortedOrder)
{
    TempDir dir;
    for (const char* n : {"b.unv", "A.UNV", "c.unw", "Dd.UNV", "noext"})
        dir.WriteFile(std::string("units/") + n, "12345");
    std::filesystem::create_directories(dir.Join("units/Sub.unv"));

    auto list = [&](const std::string& pattern) {
        std::vector<std::string> out;
        plat::FindFile finder;
        plat::FindData d;
        for (bool ok = finder.FindFirst(Win(dir, pattern), d); ok; ok = finder.FindNext(d))
            out.push_back(d.name + (d.isDirectory ? "/" : ""));
        return out;
    };
    EXPECT_EQ(list("\\UNITS\\*.UNV"), (std::vector<std::string>{"A.UNV", "b.unv", "Dd.UNV", "Sub.unv/"}));
    EXPECT_EQ(list("\\Units\\?.unv"), (std::vector<std::string>{"A.UNV", "b.unv"}));
    EXPECT_EQ(list("\\Units\\*.*").size(), 6u);
    EXPECT_TRUE(list("\\Units\\*.xyz").empty());
    EXPECT_TRUE(list("\\NoSuchDir\\*.*").empty());
    plat::FindFile finder;
    plat::FindData d;
    ASSERT_TRUE(finder.FindFirst(Win(dir, "\\UNITS\\A.UNV"), d));
    EXPECT_EQ(d.size, 5);
    EXPECT_FALSE(d.isDirectory);
    EXPECT_FALSE(finder.FindNext(d));
}

TEST(Files, WildcardMatch)
{
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"*", "", true},           {"*", "abc", true},       {"?", "", false},
        {"a*c", "ABBBC", true},    {"a*c", "abcd", false},   {"*.dta", "x.DTA", true},
        {"*.dta", "x.dtab", false}, {"a?c*", "abcxx", true}, {"**b", "aab", true},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, WindowsCodePageNamesBecomeUtf8)
{
    TempDir dir;
    // "Müller" in Windows-1252 is stored as UTF-8 on the host.
    ASSERT_TRUE(plat::WriteFileAtomic(Win(dir, "\\M\xFCller.dta"), "x", 1));
    EXPECT_TRUE(std::filesystem::exists(dir.Join("M\xC3\xBCller.dta")));
    EXPECT_TRUE(plat::FileExists(dir.Join("M\xC3\xBCller.dta")));
}

TEST(Files, Directories)
{
    TempDir dir;
    EXPECT_EQ(plat::ConfigDirectory(), dir.ConfigDir());
    const std::string exe = plat::ProgramDirectory();
    EXPECT_TRUE(std::filesystem::is_directory(exe));
    EXPECT_NE(exe.back(), '/');
    const std::string tmp = plat::TempDirectory();
    EXPECT_EQ(tmp.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(tmp));

    // Without the override: $XDG_CONFIG_HOME/grimvast, created when missing.
    const char* saved = std::getenv("GRIMVAST_CONFIG_DIR");
    const std::string keep = saved ? saved : "";
    ::unsetenv("GRIMVAST_CONFIG_DIR");
    ::setenv("XDG_CONFIG_HOME", dir.Join("xdg").c_str(), 1);
    EXPECT_EQ(plat::ConfigDirectory(), dir.Join("xdg/grimvast"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Join("xdg/grimvast")));
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("GRIMVAST_CONFIG_DIR", keep.c_str(), 1);
}

}  // namespace
