// The in-battle save and load pop-ups over the running battle.
//
// Saved battles are "<data>\Maps\Save\<name>.BFD".  The save pop-up offers
// five slots: the first five saves the file search returns, the rest
// "Empty".  Saving under a new name while a used slot is selected replaces
// that slot's save (its old file is deleted once the new one is written).
// The typed name becomes a file name, so separators, "..", and characters
// no file name may hold are refused; names that differ only in case are
// one save.  The load pop-up lists every save; a load that works rewrites
// the restart snapshot, one that fails leaves the battle as it was.
#pragma once

#include <string>
#include <vector>

#include "frontend/ui.h"

enum : int {
    kSaveTemplate = 187,
    kSaveList = 1044, kSaveName = 1351, kSaveButton = 1408, kSaveAbort = 1339,
    kLoadTemplate = 185,
    kLoadList = 1355, kLoadButton = 1356, kLoadAbort = 1357,
    kSaveSlots = 5,
};

// String-table ids.
enum : unsigned { kStrInvalidFileName = 105, kStrEmptySlot = 62072, kStrGameNotFound = 62073 };

ui::DialogTemplate SaveGameTemplate();
ui::DialogTemplate LoadGameTemplate();

// The saved battles' names (file names without ".BFD") in the order the
// file search returns them.
std::vector<std::string> SavedBattleNames(const std::string& dataDir);
// A typed name that may become a save's file name: not empty, at most 64
// characters, no separator, no "..", no control character or any of
// < > : " | ? *, and not only dots and blanks.
bool IsValidSaveName(const std::string& name);

class CSaveGameDialog : public ui::Dialog {
public:
    CSaveGameDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}

private:
    void Save();
};

class CLoadGameDialog : public ui::Dialog {
public:
    CLoadGameDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}

private:
    void Load();
};
