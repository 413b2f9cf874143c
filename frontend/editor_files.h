// The battlefield editor's file commands: a new battlefield, opening one
// and saving it under "<data>\Maps\".
//
// The last battlefield opened or saved is "LastFile" in section "MapEditor"
// of the settings file, as the system names its place (in the player's
// folder, where the game writes it): an install that moves still finds it,
// and a value naming a data folder that is gone finds the file of that name
// among this install's battlefields.  A locked battlefield (document flag 0x80) is not
// opened for editing; saving one asks first whether it is meant to be
// locked, whichever command the save comes from.
//
// A battlefield with open places for several human players is saved as
// "[n] name.bfd" (n the open places) with the title "name"; saving it again
// drops the old bracketed number first.  The name comes from a typed file
// name: a separator, "..", or a character no file name may hold is refused,
// so every file stays inside the battlefield folder; the file is written
// beside its target and renamed over it.
#pragma once

#include <functional>
#include <string>

// String-table ids.
enum : unsigned {
    kStrScenarioIsLocked = 111,
    kStrCannotLoadBattlefield = 61205,
    kStrSaveCurrentBattlefield = 62160,
    kStrLockQuestion = 62542,
};

// Set by every change to the battlefield in the editor; cleared by a save,
// a load and a new battlefield's scenario.
extern int g_editorChanged;

// "<data>\Maps\": where battlefields live.
std::string EditorMapsFolder();
// The remembered last file as a game path ("" when none) and its update.
std::string EditorLastFile();
void SetEditorLastFile(const std::string& path);

// The file name (without folder) and document title a chosen name saves
// as.  `chosen` is the typed file name, with or without ".bfd" (any other
// extension stays part of the name).  Everything up to the last ']' is
// dropped and leading blanks trimmed; with more than one open place the
// file name becomes "[n] name".  Empty results when the name is refused.
struct BattlefieldSaveName {
    std::string title;
    std::string file;   // with the extension
};
BattlefieldSaveName MakeBattlefieldSaveName(const std::string& chosen, int openSlots);

// Each player 1..8 with a controller takes the position of its own
// headquarters (if it has one) as its base.
void RecordHqPositions();

// What a save or an open did.  Damaged: the file opened but held no
// battlefield that can be edited, and the one in the editor is gone.
enum class EditorFileResult { Written, Loaded, Declined, Refused, Failed, Locked, Damaged };

// The save command after its file dialog: `chosen` the typed name.  A
// locked document asks the lock question (Yes, No, Cancel) first; anything
// but Yes writes nothing.  The battle state a saved battlefield must not
// carry (revealed units, the selection, times, the settings-stored flag) is
// cleared before writing.  Only a written file clears the changed flag and
// becomes "LastFile"; a write that fails says why, naming the file.
EditorFileResult EditorSaveAs(const std::string& chosen);

// Loads the battlefield file `path` for editing, titled `title` as the file
// is named.  A file that cannot be read leaves the battlefield in the
// editor, its title and its changed flag as they were (Failed); one that
// opens but holds no battlefield with a grid leaves none (Damaged): the
// caller starts a new battlefield.  Both show message 61205 with the title
// and the reason.  A locked battlefield shows message 111 (Locked).
EditorFileResult EditorLoadBattlefield(const std::string& path, const std::string& title);

// The open command after its file dialog: the load above; a loaded
// battlefield has its units revealed, an open place as the local player,
// and becomes "LastFile".
EditorFileResult EditorOpen(const std::string& chosen);

// The new and open commands' question when the battlefield has changed:
// Yes runs `save` (the save command with its file dialog) first.  False
// when the command must not go on: Yes was answered and nothing was saved.
bool EditorKeepChanges(const std::function<int()>& save);
