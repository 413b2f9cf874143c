/*
 * Runs the pop-ups that save and load the battle in progress. Both scale themselves on opening and
 * fill their list from a search of the save folder, where only names that could also be typed are
 * kept. Saving hands the edit field's name and the selected slot to SlotSave, which asks its
 * questions before it writes and deletes an old file only after the write. Loading goes through
 * g_gameDoc and then renews the restart snapshot. Either pop-up ends with 1 when its work is done
 * and with 0 on abort.
 */
#include "frontend/save_load.h"

#include <strings.h>

#include "engine/messages.h"
#include "frontend/battle_setup.h"
#include "frontend/screen_skin.h"
#include "frontend/single_player.h"
#include "frontend/ui_controls.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"

namespace {

// Format1 fills in the %1, and SlotSave::Run adds the last text as a second line when the selected
// slot holds a different save.
const StringTableEntries kStrings{
    {kStrInvalidFileName, "Invalid file name."},
    {kStrEmptySlot, "Empty"},
    {kStrGameNotFound, "Game Not Found"},
    {kStrReplaceSave, "Replace the saved game \"%1\"?"},
    {kStrSlotKeptBeside, "No keeps it beside the new save."},
};

// Scaled from the template to 284 x 168 at (179, 80).
void PlacePopup(ui::Dialog* dialog)
{
    std::vector<ui::Window*> children;
    for (const auto& w : dialog->Children()) children.push_back(w.get());
    for (ui::Window* w : children) ScaleChildTo284x168(dialog, w);
    // The move comes last because ScaleChild divides by the dialog's current size. Moved first,
    // the children would be measured against 284 x 168 and hardly grow.
    dialog->MoveWindow({179, 80, 179 + 284, 80 + 168}, false);
}

// The closing separator is needed: SlotSave and Load build a path by plain joining of folder, name
// and extension.
std::string SaveFolder() { return FrontEndDataDir() + "\\Maps\\Save\\"; }

// Null when the control is absent or is no list box.
ui::ListBoxControl* ListOf(ui::Dialog* d, int id) { return dynamic_cast<ui::ListBoxControl*>(d->Item(id)); }

}  // namespace

ui::DialogTemplate SaveGameTemplate()
{
    ui::DialogTemplate t;
    t.id = kSaveTemplate;
    t.caption = "Save game";
    t.width = 142;
    t.height = 84;
    // A PixButton's text is the name of its picture, and a leading '@' is what FancyButton::Paint
    // turns into a diamond icon instead of a letter.
    t.controls = {
        {0, "PixButton", "Pod_VSML", 0, 0, 142, 84, 0},
        {0, "Static", "save game", 1, 1, 80, 8, 0},
        {kSaveList, "ListBox", "", 1, 10, 138, 45, ui::kTabStop},
        {kSaveName, "Edit", "", 1, 57, 138, 12, ui::kTabStop},
        ui::FancyButtonTemplate(kSaveButton, "@save", 10, 72, 50),
        ui::FancyButtonTemplate(kSaveAbort, "@abort", 80, 72, 50),
    };
    return t;
}

ui::DialogTemplate LoadGameTemplate()
{
    ui::DialogTemplate t;
    t.id = kLoadTemplate;
    t.caption = "Load game";
    t.width = 142;
    t.height = 84;
    t.controls = {
        {0, "PixButton", "Pod_VSML", 0, 0, 142, 84, 0},
        {0, "Static", "load game", 4, 3, 80, 8, 0},
        {kLoadList, "ListBox", "", 4, 13, 131, 57, ui::kTabStop},
        ui::FancyButtonTemplate(kLoadButton, "@load", 10, 72, 50),
        ui::FancyButtonTemplate(kLoadAbort, "@abort", 80, 72, 50),
    };
    return t;
}

std::vector<std::string> SaveNamesMatching(const std::string& pattern)
{
    std::vector<std::string> names;
    plat::FindFile find;
    plat::FindData data;
    for (bool more = find.FindFirst(pattern, data); more; more = find.FindNext(data)) {
        if (data.isDirectory) continue;
        // Cut at the last dot, so "a.b.BFD" gives "a.b". A name without a dot is kept whole.
        const size_t dot = data.name.rfind('.');
        std::string name = dot == std::string::npos ? data.name : data.name.substr(0, dot);
        // A name no one could type ("..\\x") names no file of this folder.
        if (IsValidSaveName(name)) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> SavedBattleNames(const std::string& dataDir)
{
    return SaveNamesMatching(dataDir + "\\Maps\\Save\\*.BFD");
}

bool IsValidSaveName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    if (name.find("..") != std::string::npos) return false;
    // A lone "." or " . " gets past the ".." test above; this flag is what refuses it.
    bool onlyDotsAndBlanks = true;
    // Read as unsigned, since a signed char from 0x80 up would be negative and fail the control
    // character test.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        if (std::string_view("\\/<>:\"|?*").find(char(c)) != std::string_view::npos) return false;
        if (c != '.' && c != ' ') onlyDotsAndBlanks = false;
    }
    return !onlyDotsAndBlanks;
}

// ---- a save into a slot -------------------------------------------------------------------

SlotSave::SlotSave(const std::string& folder, const std::string& name, const std::string& slot, const char* extension)
    : m_folder(folder), m_extension(extension), m_name(name), m_slot(slot), m_path(folder + name + extension),
      m_slotPath(folder + slot + extension)
{
}

bool SlotSave::SameFile() const
{
    // The first test catches "alpha" typed over "ALPHA"; the second catches two spellings that the
    // platform resolves to one file.
    return strcasecmp(m_name.c_str(), m_slot.c_str()) == 0 || plat::ResolvePath(m_path) == plat::ResolvePath(m_slotPath);
}

bool SlotSave::SlotIsAnotherSave() const
{
    // The slot's name was read from the folder: it passes the typed names'
    // rules before it may name a file to delete.
    return IsValidSaveName(m_slot) && m_slot != ResourceString(kStrEmptySlot) && !SameFile() &&
           plat::FileExists(m_slotPath);
}

namespace {

std::string Format1(unsigned id, const std::string& arg)
{
    // Only the first %1 is replaced, and a text without one comes back unchanged.
    std::string text = ResourceString(id);
    if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, arg);
    return text;
}

// The name of the file a path resolves to, without folder and extension.
std::string StoredName(const std::string& path, const std::string& typed)
{
    // The question shows the name as the file bears it: for "alpha" typed over "Alpha.BFD" the
    // player reads "Alpha". The typed name serves only when nothing is left after cutting.
    const std::string host = plat::ResolvePath(path);
    const size_t slash = host.find_last_of('/');
    std::string name = host.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name.empty() ? typed : name;
}

}  // namespace

bool SlotSave::Run(unsigned replace, const std::string& notSaved, const Writer& write)
{
    if (!IsValidSaveName(m_name)) {
        ui::SkinMessageBoxId(kStrInvalidFileName);
        return false;
    }
    // A save already there under the typed name is written over only when
    // the player says so.
    if (!SameFile() && plat::FileExists(m_path) &&
        plat::MessageBox(Format1(replace, StoredName(m_path, m_name)), kMessageCaption, plat::MB_YESNO) != plat::IDYES)
        return false;
    // The answer is only remembered here; the file goes after the write has succeeded.
    bool deleteSlot = false;
    if (SlotIsAnotherSave()) {
        const std::string question = Format1(replace, m_slot) + "\n" + ResourceString(kStrSlotKeptBeside);
        switch (plat::MessageBox(question, kMessageCaption, plat::MB_YESNOCANCEL)) {
        case plat::IDYES: deleteSlot = true; break;
        case plat::IDNO: break;
        // Cancel, or anything other than Yes and No, leaves both files as they are.
        default: return false;
        }
    }
    plat::CreateDirectory(m_folder);
    // Written beside the old file and put in its place only once whole.
    if (const std::string why = write(m_path); !why.empty()) {
        // Nothing was written: nothing is deleted.
        ShowFileWriteError(m_path, notSaved + " (" + why + ")");
        return false;
    }
    // Asked again because the new file exists by now: if both paths turn out to name one file,
    // SameFile holds and the fresh save is not deleted.
    if (deleteSlot && SlotIsAnotherSave()) plat::DeleteFile(m_slotPath);
    return true;
}

// ---- save -------------------------------------------------------------------------------

CSaveGameDialog::CSaveGameDialog() : ui::Dialog(SaveGameTemplate()) {}

bool CSaveGameDialog::OnInitDialog()
{
    PlacePopup(this);
    ui::ListBoxControl* list = ListOf(this, kSaveList);
    if (!list) return true;
    list->ResetContent();
    for (const std::string& name : SavedBattleNames(FrontEndDataDir())) {
        // Seven saves show the first five; two saves show two names and three times the "Empty"
        // text.
        if (list->Count() >= kSaveSlots) break;
        list->AddString(name);
    }
    while (list->Count() < kSaveSlots) list->AddString(ResourceString(kStrEmptySlot));
    list->SetCurSel(0);
    if (ui::Window* edit = Item(kSaveName)) {
        // Typed name and selected slot start out equal, so saving at once over an existing first
        // save raises no question.
        edit->SetText(list->GetText(0));
        SetFocus(edit);
    }
    return true;
}

void CSaveGameDialog::Save()
{
    ui::ListBoxControl* list = ListOf(this, kSaveList);
    const std::string name = Item(kSaveName) ? Item(kSaveName)->Text() : std::string();
    // Without a selection the slot is empty, which IsValidSaveName refuses, so no old file is up
    // for deletion.
    const std::string slot = list && list->GetCurSel() >= 0 ? list->GetText(list->GetCurSel()) : std::string();
    SlotSave save(SaveFolder(), name, slot, ".BFD");
    const bool saved = save.Run(kStrReplaceSave, "the game was not saved", [](const std::string& path) {
        // A Writer reports success with an empty string, so the document's problem text is passed
        // on only after a failure.
        return g_gameDoc.OnSaveDocument(path) ? std::string() : g_gameDoc.LastWriteProblem();
    });
    // After a refusal, a cancel or a failed write the pop-up stays open for another try.
    if (saved) EndDialog(1);
}

void CSaveGameDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kSaveList:
        if (code == ui::kLbnSelChange) {
            ui::ListBoxControl* list = ListOf(this, kSaveList);
            // Picking a slot overwrites whatever was typed, so a new name has to be typed after
            // the slot is chosen.
            if (list->GetCurSel() >= 0 && Item(kSaveName)) Item(kSaveName)->SetText(list->GetText(list->GetCurSel()));
        }
        break;
    case kSaveButton:
    case ui::IDOK: Save(); break;
    case kSaveAbort:
    case ui::IDCANCEL: EndDialog(0); break;
    default: break;
    }
}

// ---- load -------------------------------------------------------------------------------

CLoadGameDialog::CLoadGameDialog() : ui::Dialog(LoadGameTemplate()) {}

bool CLoadGameDialog::OnInitDialog()
{
    PlacePopup(this);
    ui::ListBoxControl* list = ListOf(this, kLoadList);
    if (!list) return true;
    list->ResetContent();
    // Unlike the save pop-up, this list has no limit of kSaveSlots.
    for (const std::string& name : SavedBattleNames(FrontEndDataDir())) list->AddString(name);
    list->SetCurSel(0);
    return true;
}

void CLoadGameDialog::Load()
{
    ui::ListBoxControl* list = ListOf(this, kLoadList);
    const int sel = list ? list->GetCurSel() : -1;
    if (sel < 0) return;
    const std::string name = list->GetText(sel);
    if (name.empty()) return;
    // The battle being played stays when the other does not load.
    if (CGameApp* app = GameApp()) app->DoWaitCursor(1);
    const int loaded = g_gameDoc.LoadBattlefieldKeeping(SaveFolder() + name + ".BFD", name);
    // Taken back before the result is looked at, so the two cursor calls stay paired on the
    // failure path too and no message box opens under a wait cursor.
    if (CGameApp* app = GameApp()) app->DoWaitCursor(-1);
    if (!loaded) {
        ui::SkinMessageBox(ResourceString(kStrGameNotFound) + "\n" + g_gameDoc.LastError());
        return;
    }
    // The battle is already loaded at this point, so a failed snapshot only brings a message and
    // the pop-up still ends with 1.
    if (!g_gameDoc.SaveRestartSnapshot())
        ui::SkinMessageBox(ResourceString(kStrNoRoomInTemp) + "\n" + g_gameDoc.LastError());
    EndDialog(1);
}

void CLoadGameDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kLoadButton:
    case ui::IDOK: Load(); break;
    case kLoadList:
        if (code == ui::kLbnDblClk) Load();
        break;
    case kLoadAbort:
    case ui::IDCANCEL: EndDialog(0); break;
    default: break;
    }
}
