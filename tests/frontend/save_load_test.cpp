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
#include "support/disk_failure.h"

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

// What each (selected slot, typed name, answers) leaves in the save
// folder.  Under the selected slot's own name (as written or in other
// letters) its file is written over without a question.  A name of another
// save already there is written over only after "Yes" to that save; a
// used slot of another name is replaced ("Yes"), kept beside ("No") or
// nothing is written ("Cancel").  On a full disk or a read-only folder
// nothing is written or deleted and one message names the file and says
// why.  Names that cannot be files are refused.
TEST_F(SaveLoadTest, SlotAndNameDecideWhichFilesRemain)
{
    const std::string keepSlot = "\nNo keeps it beside the new save.";
    const std::string alpha = "Replace the saved game \"Alpha\"?", bravo = "Replace the saved game \"Bravo\"?";
    struct Case {
        int slot;
        std::string name;
        std::vector<int> answers;
        Disk disk;
        int result;
        std::set<std::string> files;
        std::vector<std::string> questions;
        bool alphaWritten;   // Alpha holds the battle in memory
    };
    const Case cases[] = {
        {0, "Alpha", {}, Disk::Fine, 1, {"Alpha", "Bravo"}, {}, true},
        {0, "alpha", {}, Disk::Fine, 1, {"Alpha", "Bravo"}, {}, true},
        {0, "Charlie", {plat::IDYES}, Disk::Fine, 1, {"Bravo", "Charlie"}, {alpha + keepSlot}, false},
        {0, "Charlie", {plat::IDNO}, Disk::Fine, 1, {"Alpha", "Bravo", "Charlie"}, {alpha + keepSlot}, false},
        {0, "Charlie", {plat::IDCANCEL}, Disk::Fine, -2, {"Alpha", "Bravo"}, {alpha + keepSlot}, false},
        // Another save's name with a used slot selected: both are asked about.
        {1, "Alpha", {plat::IDYES, plat::IDYES}, Disk::Fine, 1, {"Alpha"}, {alpha, bravo + keepSlot}, true},
        {1, "Alpha", {plat::IDYES, plat::IDNO}, Disk::Fine, 1, {"Alpha", "Bravo"}, {alpha, bravo + keepSlot}, true},
        {1, "Alpha", {plat::IDYES, plat::IDCANCEL}, Disk::Fine, -2, {"Alpha", "Bravo"}, {alpha, bravo + keepSlot}, false},
        {1, "Alpha", {plat::IDNO}, Disk::Fine, -2, {"Alpha", "Bravo"}, {alpha}, false},
        {1, "Alpha", {plat::IDCANCEL}, Disk::Fine, -2, {"Alpha", "Bravo"}, {alpha}, false},
        {1, "ALPHA", {plat::IDYES, plat::IDNO}, Disk::Fine, 1, {"Alpha", "Bravo"}, {alpha, bravo + keepSlot}, true},
        // ... with an empty slot selected: only that save.
        {2, "Alpha", {plat::IDYES}, Disk::Fine, 1, {"Alpha", "Bravo"}, {alpha}, true},
        {2, "Alpha", {plat::IDNO}, Disk::Fine, -2, {"Alpha", "Bravo"}, {alpha}, false},
        {2, "Charlie", {}, Disk::Fine, 1, {"Alpha", "Bravo", "Charlie"}, {}, false},
        {2, "Empty", {}, Disk::Fine, 1, {"Alpha", "Bravo", "Empty"}, {}, false},   // a save may be called "Empty"
        // A save that fails deletes nothing and cuts no old file.
        {0, "Charlie", {plat::IDYES}, Disk::Full, -2, {"Alpha", "Bravo"}, {alpha + keepSlot}, false},
        {0, "Alpha", {}, Disk::Full, -2, {"Alpha", "Bravo"}, {}, false},
        {1, "Alpha", {plat::IDYES, plat::IDYES}, Disk::Full, -2, {"Alpha", "Bravo"}, {alpha, bravo + keepSlot}, false},
        {0, "Charlie", {plat::IDYES}, Disk::ReadOnly, -2, {"Alpha", "Bravo"}, {alpha + keepSlot}, false},
        {0, "Alpha", {}, Disk::ReadOnly, -2, {"Alpha", "Bravo"}, {}, false},
        // Refused: the pop-up stays.
        {1, "../Escape", {}, Disk::Fine, -2, {"Alpha", "Bravo"}, {}, false},
        {1, "a/b", {}, Disk::Fine, -2, {"Alpha", "Bravo"}, {}, false},
        {1, "", {}, Disk::Fine, -2, {"Alpha", "Bravo"}, {}, false},
        {1, "x:y", {}, Disk::Fine, -2, {"Alpha", "Bravo"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.name + " " + std::to_string(c.answers.size()) + " answers, " +
                     DiskName(c.disk));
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
        for (int answer : c.answers) plat::PushMessageBoxAnswer(answer);
        int result = 0;
        {
            DiskScope disk(c.disk);
            result = SaveAs(c.slot, c.name);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(SaveFiles(), c.files);
        // Every box the save showed: its questions, then what went wrong.
        std::vector<std::string> shown = c.questions;
        const std::string target = plat::WritePath(dir.path() + "\\Maps\\Save\\" + c.name + ".BFD");
        if (c.disk != Disk::Fine) shown.push_back(target + ": the game was not saved (" + DiskReason(c.disk) + ").");
        if (!IsValidSaveName(c.name)) shown.push_back("Invalid file name.");
        EXPECT_EQ(plat::MessageBoxLog(), shown);
        if (c.alphaWritten) {
            ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.path() + "\\Maps\\Save\\Alpha", "Alpha"), 1);
            EXPECT_EQ(g_gameDoc.briefing, "Battle in memory");
        } else if (c.files.count("Alpha")) {
            EXPECT_EQ(dir.ReadFile("Maps/Save/Alpha.BFD"), oldAlpha) << "left whole";
        }
        if (result == 1) {
            // The file written holds the battle in memory.
            ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.path() + "\\Maps\\Save\\" + c.name, c.name), 1);
            EXPECT_EQ(g_gameDoc.briefing, "Battle in memory");
        }
        g_gameDoc.briefing = "Battle in memory";
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Join("Maps/Escape.BFD")));
}

// Files of the save folder whose names could not have been typed (a name
// with a separator or "..") are offered in no slot and listed for no load,
// and a slot of such a name is never deleted: replacing it never reaches a
// file outside the folder.
TEST_F(SaveLoadTest, NamesOnDiskThatCouldNotBeTypedAreNeitherOfferedNorDeleted)
{
    WriteSave("Alpha");
    for (const char* odd : {"..\\Foo", "a\\b", "x..y"}) WriteSave(odd);
    dir.WriteFile("Maps/Foo.BFD", "outside the folder");
    EXPECT_EQ(SavedBattleNames(dir.path()), (std::vector<std::string>{"Alpha"}));
    std::vector<std::string> slots;
    UiDriver d;
    d.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the pop-up").Do([&] { slots = Slots(); }).Click(kSaveAbort);
    Screens().Run(screen::kSaveGameDialog);
    EXPECT_EQ(slots, (std::vector<std::string>{"Alpha", "Empty", "Empty", "Empty", "Empty"}));

    int n = 0;
    for (const char* slot : {"..\\Foo", "a\\b", "../Foo"}) {
        SCOPED_TRACE(slot);
        plat::ClearMessageBoxLog();
        plat::PushMessageBoxAnswer(plat::IDYES);
        SlotSave save(dir.path() + "\\Maps\\Save\\", "Fresh" + std::to_string(++n), slot, ".BFD");
        EXPECT_TRUE(save.Run(kStrReplaceSave, "the game was not saved", [](const std::string& path) {
            return g_gameDoc.SaveBattlefield(path, "Fresh") ? std::string() : g_gameDoc.LastWriteProblem();
        }));
        EXPECT_TRUE(plat::MessageBoxLog().empty()) << "no question about the slot";
        plat::ClearMessageBoxAnswers();
    }
    EXPECT_EQ(dir.ReadFile("Maps/Foo.BFD"), "outside the folder");
    for (const char* odd : {"..\\Foo", "a\\b", "x..y"})
        EXPECT_TRUE(std::filesystem::exists(dir.Join(std::string("Maps/Save/") + odd + ".BFD"))) << odd;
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
