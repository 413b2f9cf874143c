/*
 * Checks the INI functions against real files in a temporary directory, so both the values read
 * and the exact bytes left behind can be compared. Tests seed a file with WriteFile, call the
 * profile functions on its path, then look at the return value or at ReadFile. They are
 * independent of each other, but within a test later expectations build on the file as earlier
 * writes left it.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

TEST(Ini, WritesKeepForeignLinesAndComments)
{
    TempDir dir;
    dir.WriteFile("Grimvast.ini",
                  "; settings written by hand\r\n"
                  "[Paths]\r\n"
                  "Game_HD=/opt/old\r\n"
                  "Unknown line without equals\r\n"
                  "\r\n"
                  "[Other]\r\n"
                  "Keep = this value \r\n");
    // The path uses a backslash and capitals although the file is Grimvast.ini. The write must
    // still find the existing file; a second file beside it would leave the one read back below
    // unchanged.
    const std::string ini = dir.path() + "\\GRIMVAST.INI";
    // Section and key match without regard to case, and the line keeps its own spelling: the file
    // still says Game_HD, with only the value replaced.
    ASSERT_TRUE(plat::WritePrivateProfileString("paths", "GAME_HD", "/opt/new", ini));
    // A new key goes after the last non-blank line of its section, so the blank line before
    // [Other] stays a separator.
    ASSERT_TRUE(plat::WritePrivateProfileString("Paths", "Data_HD", "/opt/new\\data", ini));
    // An empty string is a value, not a removal; a missing section is appended after a blank line.
    ASSERT_TRUE(plat::WritePrivateProfileString("Player", "Callsign", "", ini));
    EXPECT_EQ(dir.ReadFile("Grimvast.ini"),
              "; settings written by hand\r\n"
              "[Paths]\r\n"
              "Game_HD=/opt/new\r\n"
              "Unknown line without equals\r\n"
              "Data_HD=/opt/new\\data\r\n"
              "\r\n"
              "[Other]\r\n"
              "Keep = this value \r\n"
              "\r\n"
              "[Player]\r\n"
              "Callsign=\r\n");
    // Reading trims the spaces around the key and the value, though the file keeps them.
    EXPECT_EQ(plat::GetPrivateProfileString("OTHER", "keep", "x", ini), "this value");
    EXPECT_EQ(plat::GetPrivateProfileString("Player", "Callsign", "x", ini), "");
    EXPECT_EQ(plat::GetPrivateProfileString("Player", "Missing", "dflt", ini), "dflt");
    EXPECT_EQ(plat::GetPrivateProfileString("NoSection", "Callsign", "dflt", ini), "dflt");
}

TEST(Ini, MissingFileIsCreatedAndReadsGiveDefaults)
{
    TempDir dir;
    const std::string ini = dir.Join("new.ini");
    EXPECT_EQ(plat::GetPrivateProfileString("A", "B", "def", ini), "def");
    EXPECT_EQ(plat::GetPrivateProfileInt("A", "B", 42, ini), 42);
    ASSERT_TRUE(plat::WritePrivateProfileString("Options", "Music", "7", ini));
    // A new file gets bare \n endings, while the CRLF file above kept its own.
    EXPECT_EQ(dir.ReadFile("new.ini"), "[Options]\nMusic=7\n");
    EXPECT_EQ(plat::GetPrivateProfileInt("options", "MUSIC", 0, ini), 7);
}

TEST(Ini, IntegerValues)
{
    TempDir dir;
    // Numbers too long for 32 bits fall back to the default instead of wrapping.
    const std::string million(1000000, '9');
    dir.WriteFile("v.ini", "[S]\na=12\nb=-3\nc= 0x1F\nd=12abc\ne=abc\nf=\ng=+5\nh=4294967295\n"
                           "i=4294967296\nj=" + million + "\nk=-4294967296\nl=0x100000000\nm=0xFFFFFFFF\n"
                           "n=10000000000000000000000000000000000000000\n");
    const std::string ini = dir.Join("v.ini");
    struct Case { const char* key; int expected; };
    // Digits followed by letters give the digits (12abc is 12) and no digits give 0, but an empty
    // value gives the default. 4294967295 still fits 32 bits and reads as -1; one more gives 99.
    const Case cases[] = {{"a", 12}, {"b", -3}, {"c", 31}, {"d", 12}, {"e", 0},
                          {"f", 99}, {"g", 5}, {"h", -1}, {"missing", 99},
                          {"i", 99}, {"j", 99}, {"k", 99}, {"l", 99}, {"m", -1}, {"n", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(plat::GetPrivateProfileInt("S", c.key, 99, ini), c.expected) << c.key;
}

TEST(Ini, QuotesBufferLimitAndFirstSectionWins)
{
    TempDir dir;
    dir.WriteFile("q.ini", "[S]\nq=\"quoted text\"\nlong=abcdefghij\n[s]\nq=second\n");
    const std::string ini = dir.Join("q.ini");
    EXPECT_EQ(plat::GetPrivateProfileString("S", "q", "", ini), "quoted text");
    // The limit counts the terminating NUL, so 5 leaves four characters. The default is cut the
    // same way.
    EXPECT_EQ(plat::GetPrivateProfileString("S", "long", "", ini, 5), "abcd");
    EXPECT_EQ(plat::GetPrivateProfileString("S", "nope", "defaultvalue", ini, 4), "def");
}

TEST(Ini, RemovingKeysAndSections)
{
    TempDir dir;
    dir.WriteFile("r.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n");
    const std::string ini = dir.Join("r.ini");
    // A null value removes the key; a null key removes the whole section, header included.
    // Removing what is not there succeeds and changes nothing.
    ASSERT_TRUE(plat::WritePrivateProfileString("a", "X", nullptr, ini));
    EXPECT_EQ(dir.ReadFile("r.ini"), "[A]\ny=2\n[B]\nz=3\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("A", nullptr, nullptr, ini));
    EXPECT_EQ(dir.ReadFile("r.ini"), "[B]\nz=3\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("Gone", "k", nullptr, ini));
    EXPECT_EQ(dir.ReadFile("r.ini"), "[B]\nz=3\n");
}

TEST(Ini, UnreadableFileIsNotReplaced)
{
    TempDir dir;
    // Something of that name that cannot be read as a file.
    std::filesystem::create_directories(dir.Join("dir.ini/inside"));
    EXPECT_FALSE(plat::WritePrivateProfileString("A", "y", "2", dir.Join("dir.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Join("dir.ini/inside")));
    if (::geteuid() == 0)
        return;   // root reads every file
    dir.WriteFile("locked.ini", "[A]\nx=1\n");
    // The file can now be written but not read. A writer that took the failed read for an empty
    // file would lose x=1.
    std::filesystem::permissions(dir.Join("locked.ini"), std::filesystem::perms::owner_write);
    EXPECT_FALSE(plat::WritePrivateProfileString("A", "y", "2", dir.Join("locked.ini")));
    std::filesystem::permissions(dir.Join("locked.ini"), std::filesystem::perms::owner_all);
    EXPECT_EQ(dir.ReadFile("locked.ini"), "[A]\nx=1\n");
}

}  // namespace
