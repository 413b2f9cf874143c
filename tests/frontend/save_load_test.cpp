// The in-battle save and load pop-ups: the slot listing, what each
// (selected slot, typed name) leaves in the save folder, hostile names,
// and the restart snapshot written only after a load that worked.
#include "setup_fixture.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "frontend/save_load.h"
#include "platform/files.h"

namespace {

class SaveLoadTest : public SetupFixture {
protected:
    SaveLoadTest()
    {
        plat::CreateDirectory(dir.Join("Maps/Save"));
        LoadAsciiMap(R"(
            ........
            ........
        )");
        g_gameDoc.briefing = "Battle in memory";
    }
    void WriteSave(const std::string& name)
    {
        std::ofstream(dir.Join("Maps/Save/" + name + ".BFD")) << "x";
    }
    std::set<std::string> SaveFiles()
    {
        plat::ClearPathCache();
        std::set<std::string> out;
        for (const std::string& n : SavedBattleNames(dir.path())) out.insert(n);
        return out;
    }
    std::vector<std::string> Slots()
    {
        std::vector<std::string> out;
        auto* list = dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(kSaveList));
        for (int i = 0; i < list->Count(); ++i) out.push_back(list->GetText(i));
        return out;
    }
    // Selects `slot`, types `name` over the edit field and saves; the result.
    int SaveAs(int slot, const std::string& name, std::vector<std::string>* slots = nullptr)
    {
        UiDriver d;
        d.Until([] { return dynamic_cast<CSaveGameDialog*>(ui::Dialog::Active()) != nullptr; }, 1000, "the pop-up")
            .Do([&] {
                if (slots) *slots = Slots();
            })
            .ClickRow(kSaveList, slot)
            .Do([&] { ui::Dialog::Active()->Item(kSaveName)->SetText(""); })
            .Click(kSaveName)
            .Type(name)
            .Click(kSaveButton)
            .Wait(50)
            .Do([] {
                if (auto* d = dynamic_cast<CSaveGameDialog*>(ui::Dialog::Active())) d->EndDialog(-2);
            });
        return Screens().Run(screen::kSaveGameDialog);
    }
};

TEST(SaveNames, HostileNamesAreRefused)
{
    for (const char* ok : {"Evening", "Battle 2", "a.b", "Empty", "Über"}) EXPECT_TRUE(IsValidSaveName(ok)) << ok;
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "x..y", "c:x", "a*", "a?", "<a>", "a|b", "\"q\"", " ", "...",
                            "tab\there"})
        EXPECT_FALSE(IsValidSaveName(bad)) << bad;
    EXPECT_FALSE(IsValidSaveName(std::string(65, 'a')));
}

TEST_F(SaveLoadTest, SevenSavesShowTheFirstFiveAndTwoArePaddedWithEmpty)
{
    for (const char* n : {"A", "B", "C", "D", "E", "F", "G"}) WriteSave(n);
    std::vector<std::string> seven, two;
    std::string edit;
    UiDriver d;
    d.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the pop-up")
        .Do([&] {
            seven = Slots();
            edit = ui::Dialog::Active()->Item(kSaveName)->Text();
            EXPECT_EQ(ui::Dialog::Active()->WindowRect().left, 179);
            EXPECT_EQ(ui::Dialog::Active()->WindowRect().Width(), 284);
        })
        .Click(kSaveAbort);
    EXPECT_EQ(Screens().Run(screen::kSaveGameDialog), 0);
    EXPECT_EQ(seven, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(edit, "A");

    for (const char* n : {"C", "D", "E", "F", "G"}) plat::DeleteFile(dir.Join(std::string("Maps/Save/") + n + ".BFD"));
    plat::ClearPathCache();
    UiDriver again;
    again.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the pop-up").Do([&] { two = Slots(); }).Click(kSaveAbort);
    Screens().Run(screen::kSaveGameDialog);
    EXPECT_EQ(two, (std::vector<std::string>{"A", "B", "Empty", "Empty", "Empty"}));
}

// With a slot's save selected: under the slot's own name (as written or in
// other letters) the file is written over, never asked about or deleted;
// under another name the player is asked and only "Yes" deletes the slot's
// save, "Cancel" writes nothing; on a full disk nothing is written and
// nothing deleted, and the slot's file is left whole.
TEST_F(SaveLoadTest, SlotAndNameDecideWhichFilesRemain)
{
    struct Case {
        int slot;
        const char* name;
        int answer;   // to the question to replace the slot's save; 0: none asked
        bool fullDisk;
        int result;
        std::set<std::string> files;
    } cases[] = {
        {0, "Alpha", 0, false, 1, {"Alpha", "Bravo"}},                          // the slot's own name: overwritten
        {0, "alpha", 0, false, 1, {"Alpha", "Bravo"}},                          // one save whatever the case
        {0, "Charlie", plat::IDYES, false, 1, {"Bravo", "Charlie"}},            // a new name takes the slot's place
        {0, "Charlie", plat::IDNO, false, 1, {"Alpha", "Bravo", "Charlie"}},    // or goes beside it
        {0, "Charlie", plat::IDCANCEL, false, -2, {"Alpha", "Bravo"}},          // or is not made
        {0, "Charlie", plat::IDYES, true, -2, {"Alpha", "Bravo"}},              // a failed save deletes nothing
        {0, "Alpha", 0, true, -2, {"Alpha", "Bravo"}},                          // nor cuts the old file
        {1, "Alpha", plat::IDYES, false, 1, {"Alpha"}},                         // another slot's name: asked
        {2, "Charlie", 0, false, 1, {"Alpha", "Bravo", "Charlie"}},             // an empty slot deletes nothing
        {2, "Empty", 0, false, 1, {"Alpha", "Bravo", "Empty"}},                 // a save may be called "Empty"
        {1, "../Escape", 0, false, -2, {"Alpha", "Bravo"}},                     // refused, the pop-up stays
        {1, "a/b", 0, false, -2, {"Alpha", "Bravo"}},
        {1, "", 0, false, -2, {"Alpha", "Bravo"}},
        {1, "x:y", 0, false, -2, {"Alpha", "Bravo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.name + " " + std::to_string(c.answer) + (c.fullDisk ? " full disk" : ""));
        std::filesystem::remove_all(dir.Join("Maps/Save"));
        plat::CreateDirectory(dir.Join("Maps/Save"));
        plat::ClearPathCache();
        g_gameDoc.briefing = "Old one";
        ASSERT_EQ(g_gameDoc.SaveBattlefield(dir.path() + "\\Maps\\Save\\Alpha", "Alpha"), 1);
        ASSERT_EQ(g_gameDoc.SaveBattlefield(dir.path() + "\\Maps\\Save\\Bravo", "Bravo"), 1);
        const std::string oldAlpha = dir.ReadFile("Maps/Save/Alpha.BFD");
        g_gameDoc.briefing = "Battle in memory";
        plat::ClearMessageBoxLog();
        plat::ClearMessageBoxAnswers();
        if (c.answer) plat::PushMessageBoxAnswer(c.answer);
        if (c.fullDisk) plat::RedirectFilesBesideForTests("/dev/full");
        const int result = SaveAs(c.slot, c.name);
        plat::RedirectFilesBesideForTests(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(SaveFiles(), c.files);
        EXPECT_EQ(LogHas("Replace the saved game"), c.answer != 0);
        if (c.answer) {
            EXPECT_TRUE(LogHas(std::string("Replace the saved game \"") + (c.slot == 0 ? "Alpha" : "Bravo") + "\"?"));
        }
        if (c.result != 1) {
            EXPECT_TRUE(LogHas("Invalid file name.") || c.answer == plat::IDCANCEL);
            EXPECT_EQ(dir.ReadFile("Maps/Save/Alpha.BFD"), oldAlpha) << "left whole";
        } else {
            // The file written holds the battle in memory.
            ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.path() + "\\Maps\\Save\\" + c.name, c.name), 1);
            EXPECT_EQ(g_gameDoc.briefing, "Battle in memory");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Join("Maps/Escape.BFD")));
}

TEST_F(SaveLoadTest, LoadWritesTheSnapshotOnlyWhenItWorks)
{
    g_gameDoc.briefing = "Saved one";
    ASSERT_EQ(g_gameDoc.SaveBattlefield(dir.path() + "\\Maps\\Save\\Good", "Good"), 1);
    WriteSave("Broken");   // not a battle file
    g_gameDoc.briefing = "Battle in memory";
    const std::string snapshot = plat::ResolvePath(CGameDoc::RestartSnapshotPath() + ".BFD");
    std::filesystem::remove(snapshot);

    std::vector<std::string> listed;
    UiDriver d;
    d.Until([] { return dynamic_cast<CLoadGameDialog*>(ui::Dialog::Active()) != nullptr; }, 1000, "the pop-up")
        .Do([&] {
            auto* list = dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(kLoadList));
            for (int i = 0; i < list->Count(); ++i) listed.push_back(list->GetText(i));
        })
        .ClickRow(kLoadList, 0)   // Broken
        .Click(kLoadButton)
        .Wait(50)
        .Do([&] {
            EXPECT_NE(dynamic_cast<CLoadGameDialog*>(ui::Dialog::Active()), nullptr) << "a failed load keeps the pop-up";
            EXPECT_TRUE(LogHas("Game Not Found"));
            EXPECT_EQ(g_gameDoc.briefing, "Battle in memory");
            EXPECT_FALSE(std::filesystem::exists(snapshot));
        })
        // Straight from the button to the list: the button lets the click go.
        .ClickRow(kLoadList, 1)
        .Click(kLoadButton);
    EXPECT_EQ(Screens().Run(screen::kLoadGameDialog), 1);
    EXPECT_EQ(listed, (std::vector<std::string>{"Broken", "Good"}));
    EXPECT_EQ(g_gameDoc.briefing, "Saved one");
    EXPECT_TRUE(std::filesystem::exists(snapshot));
}

}  // namespace
