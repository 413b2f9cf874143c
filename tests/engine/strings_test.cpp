/*
 * Checks the engine's string helpers: printf-style formatting, numbered placeholders, case
 * handling limited to ASCII letters, and conversion between the game's Windows-1252 text and
 * UTF-8. The tests share no state and can run in any order. Bytes above 0x7F in the test strings
 * are written as escapes, so the expectations do not depend on how this source is encoded.
 */
#include "engine/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Strings, FormattingHasNoLengthLimit)
{
    EXPECT_EQ(FormatString("%d units, %s", 12, "ready"), "12 units, ready");
    EXPECT_EQ(FormatString("%s", ""), "");
    const std::string longArg(5000, 'x');
    const std::string out = FormatString("[%s] %05d", longArg.c_str(), 42);
    // The eight characters besides the argument are two brackets, a space and the five digits of
    // 00042.
    EXPECT_EQ(out.size(), 5000u + 8u);
    EXPECT_EQ(out.substr(out.size() - 7), "] 00042");
    EXPECT_EQ(FormatString("%c%c", 'a', '\xE9'), "a\xE9");
}

TEST(Strings, PlaceholderSubstitution)
{
    // One character after the percent sign selects the argument: 1 to 9, then A for the tenth. A
    // number with no argument gives a question mark, while an empty argument gives nothing.
    struct Case { const char* format; std::vector<std::string> args; const char* expected; };
    const Case cases[] = {
        {"Cannot load necessarry file: %1.", {"/data/UI/Gamefont.ttf"}, "Cannot load necessarry file: /data/UI/Gamefont.ttf."},
        {"%1 and %1", {"x"}, "x and x"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"missing %2 and %0", {"a"}, "missing ? and ?"},
        {"percent %% and %d stay", {"a"}, "percent %% and %d stay"},
        {"trailing %", {"a"}, "trailing %"},
        {"%1", {""}, ""},
        {"%A is the tenth", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten is the tenth"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPlaceholders(c.format, c.args), c.expected) << c.format;
    EXPECT_EQ(FormatString1("Player %1 left", "Kor"), "Player Kor left");
}

TEST(Strings, AsciiCaseOnly)
{
    EXPECT_EQ(ToUpperAscii("abc\\units\\x.flc \xE9"), "ABC\\UNITS\\X.FLC \xE9");
    EXPECT_EQ(ToLowerAscii("ABC \xC9"), "abc \xC9");
    std::string s = "MiXeD";
    MakeUpperAscii(s);
    EXPECT_EQ(s, "MIXED");
    MakeLowerAscii(s);
    EXPECT_EQ(s, "mixed");
    EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
    // 0x5F lies below 'a' (0x61) but above 'A' (0x41), so folding to upper case would reverse this
    // result.
    EXPECT_LT(CompareNoCase("_", "a"), 0);   // '_' sorts before letters once lowered
    EXPECT_TRUE(EqualNoCase("Units", "UNITS"));
    EXPECT_FALSE(EqualNoCase("\xE9", "\xC9"));
}

TEST(Strings, Utf8Conversion)
{
    // é, the euro sign and a curly quote in Windows-1252.
    const std::string game = "caf\xE9 \x80 \x93";
    const std::string utf8 = GameToUtf8(game);
    EXPECT_EQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C");
    EXPECT_EQ(Utf8ToGame(utf8), game);
    // Characters outside the code page, and broken sequences.
    EXPECT_EQ(Utf8ToGame("\xD0\x96 \xE2\x82"), "? ??");
    EXPECT_EQ(Utf8ToGame("\xC0\xAF"), "??");   // overlong form of '/'
    // Every byte survives the round trip.
    std::string all;
    // The range takes in bytes that Windows-1252 leaves undefined, such as 0x81; they too must
    // come back unchanged.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(Utf8ToGame(GameToUtf8(all)), all);
}

}  // namespace
