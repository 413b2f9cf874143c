#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/disk_failure.h"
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

// ---- the player's folder over the data set -----------------------------------------------

// The data set and the player's folder of one temporary directory, layered
// while it lives; the data set is made read-only, so that any write that
// went to it would fail.
class PlayerLayer : public ::testing::Test {
protected:
    PlayerLayer()
    {
        dir.WriteFile("data/Maps/Dust Bowl.BFD", "stock dust");
        dir.WriteFile("data/Maps/Red Mesa.BFD", "stock mesa");
        dir.WriteFile("data/Units/Art/TANK.FLC", "tank");
        for (const char* folder : {"data/Units/Art", "data/Units", "data/Maps", "data"})
            std::filesystem::permissions(dir.Join(folder), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        plat::SetPlayerLayer(Data(""), dir.Join("player"));
    }
    ~PlayerLayer() override { plat::SetPlayerLayer("", ""); }

    // A game path inside the data set ("" is the data set itself).
    std::string Data(const std::string& rest) const { return dir.path() + "\\data" + rest; }
    std::string Read(const std::string& gamePath) const
    {
        std::vector<uint8_t> bytes;
        return plat::ReadWholeFile(gamePath, bytes) ? std::string(bytes.begin(), bytes.end()) : "<none>";
    }
    std::vector<std::string> List(const std::string& pattern) const
    {
        std::vector<std::string> out;
        plat::FindFile finder;
        plat::FindData d;
        for (bool ok = finder.FindFirst(pattern, d); ok; ok = finder.FindNext(d))
            out.push_back(d.name + (d.isDirectory ? "/" : ""));
        return out;
    }
    // Every file of the data set with its bytes.
    std::map<std::string, std::string> DataSet() const
    {
        std::map<std::string, std::string> files;
        for (const auto& f : std::filesystem::recursive_directory_iterator(dir.Join("data")))
            if (f.is_regular_file()) files[f.path().string()] = dir.ReadFile(f.path().string().substr(dir.path().size() + 1));
        return files;
    }

    TempDir dir;
};

TEST_F(PlayerLayer, WritesGoToThePlayersFolderAndReadsFindThemFirst)
{
    const auto before = DataSet();
    EXPECT_EQ(Read(Data("\\MAPS\\dust bowl.bfd")), "stock dust");
    EXPECT_EQ(plat::ResolvePath(Data("\\maps\\DUST BOWL.BFD")), dir.Join("data/Maps/Dust Bowl.BFD"));
    // A new file, a file of a stock name and a new folder: all in the
    // player's folder, spelled as the data set spells what both hold.
    EXPECT_EQ(plat::WritePath(Data("\\MAPS\\dust bowl.bfd")), dir.Join("player/Maps/Dust Bowl.BFD"));
    ASSERT_TRUE(plat::WriteFileAtomic(Data("\\MAPS\\dust bowl.bfd"), "my dust", 7));
    ASSERT_TRUE(plat::WriteFileAtomic(Data("\\Maps\\Canyon.BFD"), "my canyon", 9));
    ASSERT_TRUE(plat::CreateDirectory(Data("\\Maps\\Save\\")));
    FILE* f = plat::OpenFile(Data("\\Maps\\Save\\one.BFD"), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("saved", f);
    std::fclose(f);
    EXPECT_EQ(dir.ReadFile("player/Maps/Dust Bowl.BFD"), "my dust");
    EXPECT_EQ(dir.ReadFile("player/Maps/Canyon.BFD"), "my canyon");
    EXPECT_EQ(dir.ReadFile("player/Maps/Save/one.BFD"), "saved");
    EXPECT_EQ(Read(Data("\\Maps\\Dust Bowl.BFD")), "my dust");
    EXPECT_EQ(plat::ResolvePath(Data("\\Maps\\Dust Bowl.BFD")), dir.Join("player/Maps/Dust Bowl.BFD"));
    EXPECT_EQ(Read(Data("\\Maps\\Red Mesa.BFD")), "stock mesa");
    EXPECT_TRUE(plat::IsDirectory(Data("\\Maps\\Save")));
    EXPECT_EQ(plat::FileSize(Data("\\Maps\\canyon.bfd")), 9);
    // Listings: both layers, a name of the player's once.
    EXPECT_EQ(List(Data("\\Maps\\*.BFD")), (std::vector<std::string>{"Canyon.BFD", "Dust Bowl.BFD", "Red Mesa.BFD"}));
    EXPECT_EQ(List(Data("\\Maps\\*")), (std::vector<std::string>{"Canyon.BFD", "Dust Bowl.BFD", "Red Mesa.BFD", "Save/"}));
    EXPECT_EQ(List(Data("\\Units\\Art\\*")), (std::vector<std::string>{"TANK.FLC"}));
    EXPECT_EQ(DataSet(), before);
}

TEST_F(PlayerLayer, ChangesActOnThePlayersCopyOnly)
{
    // A data set the game could change (as in a build folder): only the
    // layering keeps it as it is.
    for (const char* folder : {"data/Units/Art", "data/Units", "data/Maps", "data"})
        std::filesystem::permissions(dir.Join(folder), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    const auto before = DataSet();
    const std::string dust = Data("\\Maps\\Dust Bowl.BFD");
    // The data set's file is neither deleted, renamed nor made writable.
    EXPECT_FALSE(plat::DeleteFile(dust));
    EXPECT_FALSE(plat::RenameFile(dust, Data("\\Maps\\Elsewhere.BFD")));
    EXPECT_FALSE(plat::SetReadOnly(dust, false));
    // Opened for update: the player's copy, made from the data set's first.
    FILE* f = plat::OpenFile(dust, "r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("MY", f);
    std::fclose(f);
    EXPECT_EQ(dir.ReadFile("player/Maps/Dust Bowl.BFD"), "MYock dust");
    // Written beside and renamed over: the player's copy.
    std::string beside;
    f = plat::CreateFileBeside(Data("\\Maps\\Red Mesa.BFD"), &beside);
    ASSERT_NE(f, nullptr);
    std::fputs("my mesa", f);
    std::fclose(f);
    EXPECT_EQ(beside.rfind(dir.Join("player/Maps/Red Mesa.BFD.tmp"), 0), 0u) << beside;
    ASSERT_TRUE(plat::ReplaceFile(beside, Data("\\Maps\\Red Mesa.BFD")));
    EXPECT_EQ(Read(Data("\\Maps\\Red Mesa.BFD")), "my mesa");
    ASSERT_TRUE(plat::CopyFile(dust, Data("\\Maps\\Copy.BFD"), true));
    EXPECT_FALSE(plat::CopyFile(dust, Data("\\Maps\\Red Mesa.BFD"), true));
    EXPECT_FALSE(plat::RenameFile(Data("\\Maps\\Copy.BFD"), Data("\\Maps\\Red Mesa.BFD")));
    ASSERT_TRUE(plat::RenameFile(Data("\\Maps\\Copy.BFD"), Data("\\Maps\\Moved.BFD")));
    EXPECT_EQ(dir.ReadFile("player/Maps/Moved.BFD"), "MYock dust");
    ASSERT_TRUE(plat::SetReadOnly(Data("\\Maps\\Moved.BFD"), true));
    EXPECT_TRUE(plat::IsReadOnly(Data("\\Maps\\Moved.BFD")));
    ASSERT_TRUE(plat::SetReadOnly(Data("\\Maps\\Moved.BFD"), false));
    // Deleting the player's copy brings the data set's back.
    ASSERT_TRUE(plat::DeleteFile(dust));
    EXPECT_EQ(Read(dust), "stock dust");
    EXPECT_FALSE(plat::DeleteFile(dust));
    EXPECT_EQ(Read(dust), "stock dust");
    EXPECT_EQ(DataSet(), before);
}

TEST_F(PlayerLayer, PathsOutsideTheDataSetAndNoLayeringAreAsBefore)
{
    dir.WriteFile("elsewhere/a.txt", "a");
    ASSERT_TRUE(plat::WriteFileAtomic(dir.Join("elsewhere/b.txt"), "b", 1));
    EXPECT_EQ(dir.ReadFile("elsewhere/b.txt"), "b");
    EXPECT_FALSE(std::filesystem::exists(dir.Join("player/elsewhere")));
    // A folder whose name only begins like the data set's is not inside it.
    dir.WriteFile("database/x.txt", "x");
    EXPECT_EQ(plat::WritePath(dir.path() + "\\database\\x.txt"), dir.Join("database/x.txt"));
    // The player's folder itself is not layered again.
    EXPECT_EQ(plat::WritePath(dir.Join("player/Maps/a.BFD")), dir.Join("player/Maps/a.BFD"));
    // No layering: the data directory is written as it is.
    plat::SetPlayerLayer("", "");
    EXPECT_EQ(plat::LayerDataSet(), "");
    EXPECT_EQ(plat::WritePath(Data("\\Maps\\Dust Bowl.BFD")), dir.Join("data/Maps/Dust Bowl.BFD"));
    // Nor when the player's folder is the data set.
    plat::SetPlayerLayer(Data(""), dir.Join("data"));
    EXPECT_EQ(plat::WritePath(Data("\\Maps\\Dust Bowl.BFD")), dir.Join("data/Maps/Dust Bowl.BFD"));
}

// Inside the layers a ".." would take a game path out of the folder it
// names (a save slot read from a file called "..\Foo.BFD" is such a path):
// it names no file, whatever is asked of it.  Before the layers ".." takes
// back the folder before it, and the layers' folders are found name by
// name, in any case.
TEST_F(PlayerLayer, PathsThatClimbOutOfTheirFolderNameNoFile)
{
    const auto before = DataSet();
    dir.WriteFile("player/Maps/Foo.BFD", "mine");
    dir.WriteFile("outside.BFD", "outside");
    const std::string climbs[] = {
        Data("\\Maps\\Save\\..\\Foo.BFD"),
        Data("\\Maps\\Save\\../Foo.BFD"),
        Data("\\Maps\\..\\..\\outside.BFD"),
        Data("\\..\\outside.BFD"),
        dir.Join("player/Maps/Save/../Foo.BFD"),
    };
    for (const std::string& path : climbs) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(plat::FileExists(path));
        EXPECT_FALSE(plat::ReadWholeFile(path, bytes));
        EXPECT_EQ(plat::OpenFile(path, "rb"), nullptr);
        EXPECT_EQ(plat::OpenFile(path, "r+b"), nullptr);
        EXPECT_FALSE(plat::DeleteFile(path));
        EXPECT_FALSE(plat::WriteFileAtomic(path, "x", 1));
        EXPECT_EQ(plat::CreateFileBeside(path, nullptr), nullptr);
        EXPECT_FALSE(plat::RenameFile(dir.Join("player/Maps/Foo.BFD"), path));
        EXPECT_FALSE(plat::CreateDirectory(path + "\\sub"));
        EXPECT_FALSE(plat::WriteProblem(path).empty());
        plat::FindFile find;
        plat::FindData found;
        EXPECT_FALSE(find.FindFirst(path, found));
    }
    EXPECT_EQ(dir.ReadFile("player/Maps/Foo.BFD"), "mine");
    EXPECT_EQ(dir.ReadFile("outside.BFD"), "outside");
    EXPECT_FALSE(std::filesystem::exists(dir.Join("player/Maps/Save")));
    EXPECT_EQ(DataSet(), before);
    EXPECT_EQ(plat::WritePath(dir.path() + "\\elsewhere\\..\\data\\Maps\\Dust Bowl.BFD"),
              dir.Join("player/Maps/Dust Bowl.BFD"));
    EXPECT_EQ(plat::WritePath(dir.path() + "\\DATA\\maps\\dust bowl.bfd"), dir.Join("player/Maps/Dust Bowl.BFD"));
    ASSERT_TRUE(plat::WriteFileAtomic(dir.path() + "\\Data\\Maps\\Red Mesa.BFD", "my mesa", 7));
    EXPECT_EQ(dir.ReadFile("player/Maps/Red Mesa.BFD"), "my mesa");
    EXPECT_EQ(DataSet(), before);
}

// Files replaced together: all of them or none.  A target that cannot be
// replaced puts back those replaced before it; a full disk or a folder that
// may not be written fails before any target is touched; the reason is the
// system's; no new version or kept old file is left beside them.
TEST(Files, FilesWrittenTogetherReplaceAllOrNone)
{
    TempDir dir;
    for (const char* n : {"A", "B", "C"}) dir.WriteFile(std::string("zones/") + n + ".BFD", std::string("old ") + n);
    const auto files = [&](const std::vector<std::string>& names, const std::string& version) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
        for (const std::string& n : names) {
            const std::string text = version + " " + n;
            out.emplace_back(Win(dir, "\\ZONES\\" + n + ".bfd"), std::vector<uint8_t>(text.begin(), text.end()));
        }
        return out;
    };
    const auto contents = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.Join("zones")))
            out[e.path().filename().string()] =
                e.is_directory() ? "<folder>" : dir.ReadFile("zones/" + e.path().filename().string());
        return out;
    };
    std::string why;
    ASSERT_TRUE(plat::WriteFilesAtomic(files({"A", "B", "N"}, "new"), &why)) << why;
    const std::map<std::string, std::string> written{
        {"A.BFD", "new A"}, {"B.BFD", "new B"}, {"C.BFD", "old C"}, {"N.bfd", "new N"}};
    EXPECT_EQ(contents(), written);

    std::filesystem::create_directories(dir.Join("zones/D.BFD/inside"));
    auto withFolder = written;
    withFolder["D.BFD"] = "<folder>";
    // On a disk in order the folder where the fourth file goes fails it.
    for (const Disk disk : {Disk::Fine, Disk::Full, Disk::ReadOnly}) {
        SCOPED_TRACE(DiskName(disk));
        why.clear();
        bool ok = true;
        {
            DiskScope scope(disk);
            ok = plat::WriteFilesAtomic(files({"A", "B", "C", "D", "M"}, "third"), &why);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, disk == Disk::Fine ? std::strerror(EISDIR) : DiskReason(disk));
        EXPECT_EQ(contents(), withFolder);
    }
}

// Every process keeps its own temporary files in a folder of its own;
// making it clears the folders of processes that are gone, and it goes
// when the process removes it.
TEST(Files, EachProcessHasATemporaryFolderOfItsOwn)
{
    TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    const std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", dir.Join("tmp").c_str(), 1);
    std::filesystem::create_directories(dir.Join("tmp"));
    const std::string base = plat::TempDirectory();
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    for (const std::string& other : {"instance-" + std::to_string(gone), std::string("instance-1")}) {
        std::filesystem::create_directories(base + other);
        std::ofstream(base + other + "/restart.BFD") << "x";
    }
    const std::string mine = plat::InstanceTempDirectory();
    EXPECT_EQ(mine, base + "instance-" + std::to_string(::getpid()) + "/");
    EXPECT_TRUE(std::filesystem::is_directory(mine));
    EXPECT_FALSE(std::filesystem::exists(base + "instance-" + std::to_string(gone))) << "its process is gone";
    EXPECT_TRUE(std::filesystem::exists(base + "instance-1/restart.BFD")) << "its process runs";
    EXPECT_EQ(plat::InstanceTempDirectory(), mine);
    std::ofstream(mine + "restart.BFD") << "x";
    plat::RemoveInstanceTempDirectory();
    EXPECT_FALSE(std::filesystem::exists(mine));
    if (saved)
        ::setenv("TMPDIR", keep.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(PlayerFolder, FollowsTheEnvironmentAndIsNotMadeByAsking)
{
    TempDir dir;
    const std::string home = dir.Join("home");
    struct Case {
        const char* player;   // GRIMVAST_PLAYER_DIR, null: unset
        const char* xdg;      // XDG_DATA_HOME, null: unset
        std::string expected;
    } cases[] = {
        {"/somewhere/mine/", "/xdg", "/somewhere/mine"},
        {nullptr, "/xdg/", "/xdg/grimvast"},
        {"", "/xdg", "/xdg/grimvast"},
        {nullptr, nullptr, home + "/.local/share/grimvast"},
        {nullptr, "", home + "/.local/share/grimvast"},
    };
    const std::string savedPlayer = std::getenv("GRIMVAST_PLAYER_DIR") ? std::getenv("GRIMVAST_PLAYER_DIR") : "";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    for (const Case& c : cases) {
        if (c.player) ::setenv("GRIMVAST_PLAYER_DIR", c.player, 1);
        else ::unsetenv("GRIMVAST_PLAYER_DIR");
        if (c.xdg) ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(plat::PlayerDirectory(), c.expected) << (c.player ? c.player : "-") << " " << (c.xdg ? c.xdg : "-");
    }
    EXPECT_FALSE(std::filesystem::exists(home));
    ::setenv("HOME", savedHome.c_str(), 1);
    ::setenv("GRIMVAST_PLAYER_DIR", savedPlayer.c_str(), 1);
    if (xdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
