#include "frontend/editor_files.h"

#include <strings.h>

#include <algorithm>

#include "battlefield/map.h"
#include "engine/datafile.h"
#include "engine/messages.h"
#include "frontend/battle_setup.h"
#include "frontend/save_load.h"
#include "frontend/ui.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_table.h"

int g_editorChanged = 0;

namespace {

const StringTableEntries kStrings{
    {kStrScenarioIsLocked, "This scenario is locked.  It cannot be modified."},
    {kStrCannotLoadBattlefield, "Cannot load necessary file: %1."},
    {kStrSaveCurrentBattlefield, "Save current battlefield?"},
    {kStrLockQuestion, "Are you sure you wish to lock this battlefield?"},
};

constexpr const char* kSection = "MapEditor";
constexpr const char* kLastFileKey = "LastFile";

std::string IniPath()
{
    CGameApp* app = GameApp();
    return app ? app->GetIniPath() : std::string();
}

bool HasBfdExtension(const std::string& name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".bfd") == 0;
}

}  // namespace

std::string EditorMapsFolder() { return FrontEndDataDir() + "\\Maps\\"; }

std::string EditorLastFile()
{
    const std::string ini = IniPath();
    const std::string stored = ini.empty() ? std::string() : plat::GetPrivateProfileString(kSection, kLastFileKey, "", ini);
    if (stored.empty()) return stored;
    // A file of the player's folder is reached through the data directory,
    // which finds it there (or the data set's of its name when it is gone).
    const std::string player = plat::LayerPlayerFolder();
    if (!player.empty() && stored.size() > player.size() && stored.compare(0, player.size(), player) == 0 &&
        stored[player.size()] == '/') {
        std::string rest = stored.substr(player.size());
        std::replace(rest.begin(), rest.end(), '/', '\\');
        return FrontEndDataDir() + rest;
    }
    if (plat::FileExists(stored)) return stored;
    // Settings of an earlier version name the file inside the data folder
    // of an install that may have moved: the file of that name among the
    // battlefields of this one.
    const size_t slash = stored.find_last_of("\\/");
    return EditorMapsFolder() + stored.substr(slash == std::string::npos ? 0 : slash + 1);
}

void SetEditorLastFile(const std::string& path)
{
    // Where the file is on the system: in the player's folder for one the
    // game wrote, whichever folder the game was started from.
    const std::string ini = IniPath();
    if (!ini.empty()) plat::WritePrivateProfileString(kSection, kLastFileKey, plat::WritePath(path).c_str(), ini);
}

BattlefieldSaveName MakeBattlefieldSaveName(const std::string& chosen, int openSlots)
{
    std::string name = chosen;
    std::string extension = ".bfd";
    if (HasBfdExtension(name)) {
        extension = name.substr(name.size() - 4);
        name.erase(name.size() - 4);
    }
    const size_t bracket = name.rfind(']');
    if (bracket != std::string::npos) name.erase(0, bracket + 1);
    const size_t first = name.find_first_not_of(' ');
    name.erase(0, first == std::string::npos ? name.size() : first);
    // The bare name, and the file name built from it, must both be a file
    // name of the battlefield folder itself.
    if (!IsValidSaveName(name)) return {};
    std::string file = openSlots > 1 ? "[" + std::to_string(openSlots) + "] " + name : name;
    if (!IsValidSaveName(file)) return {};
    return {name, file + extension};
}

void RecordHqPositions()
{
    for (int p = 1; p < kPlayerCount; ++p) {
        CPlayer& player = GetPlayer(p);
        if (player.controller == kControllerNone) continue;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
            const CUnit* unit = g_unitTable.GetSlot(id);
            if (!unit || unit->player_id != p || !unit->IsHQ()) continue;
            player.base_x = unit->pos.x;
            player.base_y = unit->pos.y;
            break;
        }
    }
}

EditorFileResult EditorSaveAs(const std::string& chosen)
{
    const BattlefieldSaveName name = MakeBattlefieldSaveName(chosen, CountOpenSlots());
    if (name.file.empty()) {
        ui::SkinMessageBoxId(kStrInvalidFileName);
        return EditorFileResult::Refused;
    }
    if ((g_gameDoc.flags & kDocScenarioLocked) &&
        plat::MessageBox(ResourceString(kStrLockQuestion), "Grimvast", plat::MB_YESNOCANCEL) != plat::IDYES)
        return EditorFileResult::Declined;

    RecordHqPositions();
    g_unitTable.HideAllFromLocal();
    const int now = DocumentGameClock();
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* unit = g_unitTable.GetSlot(id);
        if (!unit) continue;
        if (unit->player_id == g_localPlayer) unit->SetSelected(0);
        unit->last_time = now;
    }
    g_gameDoc.flags &= uint16_t(~kDocSettingsStored);
    for (CPlayer& player : g_playerTable) player.current_unit = 0;
    g_gameDoc.startTime = 0;
    g_gameDoc.lastEvaluation = 0;

    const std::string path = EditorMapsFolder() + name.file;
    plat::CreateDirectory(EditorMapsFolder());
    const int written = g_gameDoc.SaveBattlefield(path, name.title);
    g_gameDoc.name = name.title;
    if (!written) {
        // The battlefield stays changed: leaving, a new battlefield and
        // opening another still ask to save it.
        ShowFileWriteError(path, "the battlefield was not saved (" + g_gameDoc.LastWriteProblem() + ")");
        return EditorFileResult::Failed;
    }
    g_editorChanged = 0;
    SetEditorLastFile(path);
    return EditorFileResult::Written;
}

EditorFileResult EditorLoadBattlefield(const std::string& path, const std::string& title)
{
    const std::string keptName = g_gameDoc.name;
    int loaded = 0;
    std::vector<std::string> reported;
    {
        DatafileErrorScope quiet;
        loaded = g_gameDoc.LoadBattlefield(path, title);
        reported = quiet.Errors();
    }
    // A file read whole without a grid is no battlefield to edit either.
    const bool battlefield = g_map.GetWidth() > 0 && g_map.GetHeight() > 0;
    if (!loaded || !battlefield) {
        std::string why = g_gameDoc.LastError();
        if (why.empty()) why = reported.empty() ? plat::ResolvePath(path) + ": it holds no battlefield" : reported.back();
        ui::SkinMessageBox(ResourceString(kStrCannotLoadBattlefield) + "\n" + why, title);
        if (battlefield) {
            // Nothing was read: the battlefield in the editor, its name and
            // its changes stay.
            g_gameDoc.name = keptName;
            return EditorFileResult::Failed;
        }
        g_editorChanged = 0;
        return EditorFileResult::Damaged;
    }
    g_editorChanged = 0;
    // The title as the file is named, not as the archive keeps its entry.
    g_gameDoc.name = title;
    if (g_gameDoc.flags & kDocScenarioLocked) {
        ui::SkinMessageBoxId(kStrScenarioIsLocked);
        return EditorFileResult::Locked;
    }
    return EditorFileResult::Loaded;
}

EditorFileResult EditorOpen(const std::string& chosen)
{
    std::string title = chosen;
    if (HasBfdExtension(title)) title.erase(title.size() - 4);
    if (!IsValidSaveName(title)) {
        ui::SkinMessageBoxId(kStrInvalidFileName);
        return EditorFileResult::Refused;
    }
    const std::string path = EditorMapsFolder() + title + ".bfd";
    ResetBattleClock();
    const EditorFileResult result = EditorLoadBattlefield(path, title);
    if (result != EditorFileResult::Loaded) return result;
    g_unitTable.RevealAllToLocal();
    g_localPlayer = PickOpenSlot();
    SetEditorLastFile(path);
    return EditorFileResult::Loaded;
}

bool EditorKeepChanges(const std::function<int()>& save)
{
    if (!g_editorChanged) return true;
    if (plat::MessageBox(ResourceString(kStrSaveCurrentBattlefield), "Grimvast", plat::MB_YESNO) != plat::IDYES)
        return true;
    // A save that did not happen (aborted, refused, failed) keeps the
    // battlefield: the command does not go on.
    return save && save() != 0;
}
