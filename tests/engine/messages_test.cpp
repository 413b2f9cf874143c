/*
 * Checks the engine's message boxes, string table and GUID and wide-text conversions by comparing
 * their results with literal values. The fixture registers format strings under numeric ids, and
 * the box functions look those ids up, fill in the arguments and leave the final text in the
 * platform's message box log, which the tests read back. Answers to questions come from a queue
 * that a test fills before it asks. The close handler is shared state, so it is cleared after each
 * fixture test.
 */
#include "engine/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/msgbox.h"
#include "support/headless.h"

namespace {

class Messages : public ::testing::Test {
protected:
    HeadlessPlatform headless;
    void SetUp() override
    {
        RegisterString(104, "/");
        RegisterString(61204, "DirectDraw Failed - Creating DirectDraw");
        RegisterString(61205, "Cannot load necessarry file: %1.");
        RegisterString(9000, "%s has %d credits");
    }
    // The fatal message test installs a lambda that captures a local vector by reference. Clearing
    // the handler here keeps it from outliving that vector, even when an assertion ends the test
    // early.
    void TearDown() override { SetCloseMainWindowHandler(nullptr); }
};

TEST_F(Messages, PrintfResourceAndPlaceholderForms)
{
    // Long enough to expose a fixed-size formatting buffer, since log[0] must hold all 3000
    // characters.
    const std::string longName(3000, 'n');
    MessageBoxPrintf("Datafile Open: %s", longName.c_str());
    MessageBoxResource(9000, "Kor", 150);
    MessageBoxResource(104);
    MessageBoxFormat1(61205, "/data/UI/Gamefont.ttf");
    // A null argument counts as empty text, so "%1." shrinks to "." in log[4].
    MessageBoxFormat1(61205, nullptr);
    MessageBoxFormat1(12345, "unregistered id gives an empty text");
    const auto& log = plat::MessageBoxLog();
    // Stops the test here on a wrong count, because the lines below index up to log[5].
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "Datafile Open: " + longName);
    EXPECT_EQ(log[1], "Kor has 150 credits");
    EXPECT_EQ(log[2], "/");
    EXPECT_EQ(log[3], "Cannot load necessarry file: /data/UI/Gamefont.ttf.");
    EXPECT_EQ(log[4], "Cannot load necessarry file: .");
    EXPECT_EQ(log[5], "");
}

TEST_F(Messages, FatalMessageShowsThenClosesTheMainWindow)
{
    std::vector<std::string> order;
    // Records the log size at the moment of closing. "close after 1" therefore proves that the box
    // was already logged when the handler ran, and the single entry that it ran once.
    SetCloseMainWindowHandler([&] { order.push_back("close after " + std::to_string(plat::MessageBoxLog().size())); });
    FatalMessage(61204, "");
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0], "DirectDraw Failed - Creating DirectDraw");
    EXPECT_EQ(order, std::vector<std::string>{"close after 1"});
    // Without a main window there is nothing to close.
    SetCloseMainWindowHandler(nullptr);
    FatalMessage(61205, "x");
    EXPECT_EQ(plat::MessageBoxLog().size(), 2u);
}

// A fatal message reaches standard error exactly once, whether its box was
// shown or (no display to show it on) written there itself.  Run by CTest,
// the boxes are left to choose for themselves, and with GRIMVAST_HEADLESS=1
// they write to standard error.
TEST(FatalMessageTest, ReachesStandardErrorOnce)
{
    const char* headless = std::getenv("GRIMVAST_HEADLESS");
    if (!headless || std::string(headless) != "1")
        GTEST_SKIP() << "a real box would wait for a click";
    // This test does not use the fixture, so it has to register its own string.
    RegisterString(61299, "Fatal test text: %1");
    testing::internal::CaptureStderr();
    FatalMessage(61299, "the reason");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = "Fatal test text: the reason";
    const size_t first = err.find(text);
    ASSERT_NE(first, std::string::npos) << err;
    // Searching again from first + 1 finds any second copy of the text.
    EXPECT_EQ(err.find(text, first + 1), std::string::npos) << err;
    EXPECT_TRUE(FatalMessageShown());
}

TEST_F(Messages, AskReturnsTheButtonPressed)
{
    // The queued answer serves one question only; the second call finds the queue empty and gets
    // Yes.
    plat::PushMessageBoxAnswer(plat::IDNO);
    EXPECT_EQ(AskFormat1(61205, "save.bfd", plat::MB_YESNO), plat::IDNO);
    EXPECT_EQ(AskFormat1(61205, "save.bfd", plat::MB_YESNO), plat::IDYES);   // the first button
    EXPECT_EQ(plat::MessageBoxLog().back(), "Cannot load necessarry file: save.bfd.");
}

TEST_F(Messages, StringTable)
{
    static StringTableEntries entries{{7001, "first"}, {7002, "second"}};
    std::string text = "stale";
    EXPECT_TRUE(LoadResourceString(7002, text));
    EXPECT_EQ(text, "second");
    // text still holds "second" here, so the next check shows that a failed lookup clears it.
    EXPECT_FALSE(LoadResourceString(7003, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(ResourceString(7001), "first");
}

TEST(Guid, TextRoundTripAndByteOrder)
{
    GUID g;
    ASSERT_EQ(TextToGuid("{36E95EE0-8577-11CF-960C-0080C7534E82}", g), 0);
    EXPECT_EQ(g.Data1, 0x36E95EE0u);
    EXPECT_EQ(g.Data2, 0x8577);
    EXPECT_EQ(g.Data3, 0x11CF);
    // Data4 keeps the byte order of the text: 96 0C, then 00 80 C7 53 4E 82.
    EXPECT_EQ(g.Data4[0], 0x96);
    EXPECT_EQ(g.Data4[7], 0x82);
    // Two braces, 32 digits and four dashes make 38 characters, plus the terminator; the returned
    // length leaves the terminator out.
    char16_t wide[39];
    EXPECT_EQ(GuidToText(g, wide), 38);
    EXPECT_EQ(std::u16string(wide), u"{36E95EE0-8577-11CF-960C-0080C7534E82}");
    EXPECT_EQ(GuidToString(g), "{36E95EE0-8577-11CF-960C-0080C7534E82}");
    // Lower case and missing dashes are accepted; output is upper case.
    GUID h;
    ASSERT_EQ(TextToGuid("{685bc4009d2c11cfa9cd00aa006886e3}", h), 0);
    EXPECT_EQ(GuidToString(h), "{685BC400-9D2C-11CF-A9CD-00AA006886E3}");
}

TEST(Guid, MalformedTexts)
{
    // A null back means the parse must fail and leave an all-zero GUID; otherwise back is the text
    // the parsed GUID must give.
    struct Case { const char* text; int32_t result; const char* back; };
    const Case cases[] = {
        {"36E95EE0-8577-11CF-960C-0080C7534E82}", E_FAIL, nullptr},     // no brace
        {"{36E95EE0-8577-11CF-960C-0080C7534E82", E_FAIL, nullptr},     // text ends early
        {"{36E95EE0-8577-11CF-960C-0080C7534E8}", E_FAIL, nullptr},     // one digit short
        {"{36E95EE0-8577-11CF-960C-0080C7534E82-}", E_FAIL, nullptr},   // not at the brace
        {"{", E_FAIL, nullptr},
        {"", E_FAIL, nullptr},
        {"{ZZE95EE0-8577-11CF-960C-0080C7534E82} trailing", 0, "{00E95EE0-8577-11CF-960C-0080C7534E82}"},
        {"{36E95EE0-8577-11CF-960C-0080C7534E82}                  far too long", E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        GUID g;
        // Dirties the output first, so a failing parse that left it untouched would be noticed.
        g.Data1 = 0xDEAD;
        EXPECT_EQ(TextToGuid(c.text, g), c.result) << c.text;
        if (c.back)
            EXPECT_EQ(GuidToString(g), c.back);
        else
            EXPECT_EQ(g, GUID{}) << c.text;
    }
    GUID g;
    EXPECT_EQ(TextToGuid(nullptr, g), E_FAIL);
}

TEST(Guid, WideToAnsi)
{
    char out[8];
    // The accented e and the euro sign become the single Windows-1252 bytes E9 and 80, while the
    // Cyrillic letter has none and turns into '-'.
    EXPECT_EQ(WideToAnsi(u"ab\u00E9\u20AC\u0416", out, sizeof out), 5);
    EXPECT_STREQ(out, "ab\xE9\x80-");
    // Cut to the buffer, always terminated.
    EXPECT_EQ(WideToAnsi(u"abcdefghijkl", out, 4), 3);
    EXPECT_STREQ(out, "abc");
    // A surrogate pair is one character that does not convert.
    EXPECT_EQ(WideToAnsi(u"\U0001F600x", out, sizeof out), 2);
    EXPECT_STREQ(out, "-x");
    EXPECT_EQ(WideToAnsi(u"x", out, 0), 0);
}

}  // namespace
