// The in-battle save and load pop-ups over the running battle.
//
// Saved battles are "<data>\Maps\Save\<name>.BFD".  The save pop-up offers
// five slots: the first five saves the file search returns, the rest
// "Empty".  Saving under a new name while a used slot is selected asks
// whether the new save replaces that slot's save; on "Yes" the old file is
// deleted once the new one is written whole, on "No" both stay, on
// "Cancel" nothing is written.  A failed save deletes nothing.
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
enum : unsigned { kStrInvalidFileName = 105, kStrEmptySlot = 62072, kStrGameNotFound = 62073, kStrReplaceSave = 62992 };

ui::DialogTemplate SaveGameTemplate();
ui::DialogTemplate LoadGameTemplate();

// The saved battles' names (file names without ".BFD") in the order the
// file search returns them.
std::vector<std::string> SavedBattleNames(const std::string& dataDir);
// A typed name that may become a save's file name: not empty, at most 64
// characters, no separator, no "..", no control character or any of
// < > : " | ? *, and not only dots and blanks.
bool IsValidSaveName(const std::string& name);

// A save under the typed `name` with the slot `slot` selected, as the
// battle's and the campaign's save pop-ups make it.  Ask() asks the
// question `question` ("%1" the slot's name) when the slot holds a save
// that is not the file to be written, and is false when the player
// cancels; Written(), called once the new file is whole, deletes the slot's
// old file if the player said "Yes", never the file just written.
class SlotSave {
public:
    SlotSave(const std::string& folder, const std::string& name, const std::string& slot, const char* extension);
    const std::string& Path() const { return m_path; }
    bool Ask(unsigned question);
    void Written() const;

private:
    bool SameFile() const;
    std::string m_name, m_slot, m_path, m_slotPath;
    bool m_replace = false;
};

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
