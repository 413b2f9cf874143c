// The booster screen: installs an add-on pack, a Datafile named
// "boost*.dta", from removable media.
//
// The pack is looked for in a list of source folders: first the folder the
// command line names (--booster=DIR), else the settings' [Paths] Booster,
// then the mount points of the user's removable media; the first folder
// holding a pack wins.  Each entry is copied by its extension: battlefields,
// terrain sets and maps (.BFD, .TER, .MAP) into "\Maps\", unit designs
// (.UNV, .UNW, .UNB) into "\Units\" and unit clips (.avi) into
// "\Units\Art\", where the module catalogue finds them; anything else is
// left in the pack.  A battlefield, terrain set or design is written beside
// its place and read back by the game's reader of its kind before it
// replaces anything: one that does not read is refused.  The screen lists every copied name (a clip by the
// catalogue names of the modules that show it), then the catalogue looks
// for its movies again and the new clips play one after another in a loop
// while the screen is open.
//
// Entry names come from the pack and are not trusted: a name that is not
// a plain file name (a separator, "..", characters no file name may hold)
// is refused.  Clips are made read-only; installing the pack again replaces
// them by writing beside them and renaming.  Every entry that cannot be
// installed gets a line of its own saying why, and the last line says
// "Complete" only when something was installed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/screen_skin.h"

enum : int {
    kBoosterTemplate = 163,
    kBoosterButtonPanel = 1210, kBoosterListPanel = 1211, kBoosterMoviePanel = 1215, kBoosterConfirmPanel = 1212,
    kBoosterInstall = 1214, kBoosterList = 1044, kBoosterMovieWindow = 1341, kBoosterConfirm = 1338,
    kBoosterTimer = 111,
    // Clips the screen plays in turn; more are installed but not played.
    kBoosterPlayListSize = 11,
};

// String-table ids.
enum : unsigned { kStrBoosterNotFound = 62004, kStrBooster = 62069, kStrBoosterLoading = 62070,
                  kStrBoosterComplete = 62071, kStrBoosterNothing = 63103 };

ui::DialogTemplate BoosterTemplate();

// The folders looked in, in order (see above).
std::vector<std::string> BoosterSourceFolders();
// Tests: these folders in place of the above; an empty list restores them.
void SetBoosterSourceFolders(std::vector<std::string> folders);

struct BoosterPack {
    std::string folder;
    std::string fileName;
    std::string Path() const { return folder + "\\" + fileName; }
};
// The first "boost*.dta" (in name order) of the first folder holding one.
bool FindBoosterPack(const std::vector<std::string>& folders, BoosterPack& pack);

// The first line of the list: "<volume label> SN:<serial in hex>", or
// "Booster:<file name>" when the volume has no label.
std::string BoosterVolumeLine(const BoosterPack& pack);

enum class BoosterEntryKind { Battlefield, Design, Clip, Other };
// By the entry name's extension, ignoring case.
BoosterEntryKind BoosterEntryKindOf(const std::string& entryName);

// The catalogue names of the modules whose movie is `clipName` (ignoring
// case), each on one line.
std::vector<std::string> CatalogueNamesOfClip(const std::string& clipName);

// Steps 3 to 7 of an installation into `dataDir`: the volume line, the
// pack opened (a pack that does not open is said and nothing is copied),
// "loading...", every entry in pack order, "Complete" (or "Nothing
// installed"), and the catalogue's movies located again.  Each line goes to
// `addLine` as it is made; the paths of the installed clips are appended to
// `clips`.  False when the pack did not open or nothing was installed.
bool InstallBoosterPack(const BoosterPack& pack, const std::string& dataDir,
                        const std::function<void(const std::string&)>& addLine, std::vector<std::string>& clips);

class CBoosterDialog : public CSkinDialog {
public:
    CBoosterDialog();
    void OnFirstPaint() override;
    void OnTimer(int id) override;
    void OnClipDone(int code, int device) override;
    void OnDestroy() override;

    CMoviePane& Pane() { return m_pane; }
    // The play list (a clip that would not play is left empty) and the
    // index of the next clip.
    std::vector<std::string> PlayList() const { return {m_clips, m_clips + m_clipCount}; }
    int NextClip() const { return m_nextClip; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    void Install();
    void AddLine(const std::string& text);
    void StopClips();

    CMoviePane m_pane;
    int m_listItem = -1;
    int m_movieItem = -1;
    std::string m_clips[kBoosterPlayListSize];
    int m_clipCount = 0;
    int m_nextClip = 0;
};
