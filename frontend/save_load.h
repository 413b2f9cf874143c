// The in-battle save and load pop-ups over the running battle.
//
// Saved battles are "<data>\Maps\Save\<name>.BFD".  The save pop-up offers
// five slots: the first five saves the file search returns, the rest
// "Empty".  What a save does with the files is SlotSave's (below), which
// the campaign's save pop-up shares.  The typed name becomes a file name,
// so separators, "..", and characters no file name may hold are refused;
// names that differ only in case are one save.  Files in the folder whose
// names could not be typed are not offered.  The load pop-up lists every
// save; a load that works rewrites the restart snapshot, one that fails
// leaves the battle as it was.
#pragma once

#include <functional>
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
enum : unsigned {
    kStrInvalidFileName = 105, kStrEmptySlot = 62072, kStrGameNotFound = 62073, kStrReplaceSave = 62992,
    kStrSlotKeptBeside = 62993,
};

ui::DialogTemplate SaveGameTemplate();
ui::DialogTemplate LoadGameTemplate();

// The names (without extension) of the files a search pattern finds, in
// the order the search returns them; folders, and names that could not be
// typed as a save's name, left out.
std::vector<std::string> SaveNamesMatching(const std::string& pattern);
// The saved battles' names (SaveNamesMatching of "\Maps\Save\*.BFD").
std::vector<std::string> SavedBattleNames(const std::string& dataDir);
// A typed name that may become a save's file name: not empty, at most 64
// characters, no separator, no "..", no control character or any of
// < > : " | ? *, and not only dots and blanks.
bool IsValidSaveName(const std::string& name);

// A save under the typed `name` into `folder` (ending in a separator) with
// the slot `slot` selected, as the battle's and the campaign's save pop-ups
// make it.  Run():
//   - refuses a name that cannot be a file name ("Invalid file name.");
//   - under the slot's own name (in whatever case) writes over the slot's
//     file without a question: that is the slot the player chose;
//   - under the name of another save already there asks `replace` ("%1"
//     that save's name) with Yes and No: only "Yes" writes over it;
//   - with a save of another name in the selected slot asks `replace` ("%1"
//     the slot's name) with "No keeps it beside the new save.": "Yes"
//     deletes the slot's file once the new file is whole, "No" keeps it,
//     "Cancel" writes nothing;
//   - writes through `write` (the file's game path in, "" on success or
//     why not out), and when that fails deletes nothing and says once,
//     naming the file, "<notSaved> (<why>)".
// A slot whose name could not have been typed is never deleted.  True when
// the save was made.
class SlotSave {
public:
    using Writer = std::function<std::string(const std::string& path)>;
    SlotSave(const std::string& folder, const std::string& name, const std::string& slot, const char* extension);
    const std::string& Path() const { return m_path; }
    bool Run(unsigned replace, const std::string& notSaved, const Writer& write);

private:
    bool SameFile() const;
    // The slot holds a save this one may replace.
    bool SlotIsAnotherSave() const;
    std::string m_folder, m_extension, m_name, m_slot, m_path, m_slotPath;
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
