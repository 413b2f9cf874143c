/*
 * Finds a booster pack on a configured folder or removable medium, copies its battlefields,
 * designs and clips into the data directory, and runs the screen that does this. An install goes
 * from FindBoosterPack to InstallBoosterPack, which sorts each entry by extension, has CopyEntry
 * write and check it, and reports each step through a callback. The dialog's Install feeds those
 * lines to its list box and the returned clip paths to a play list. A timer and the clip-done
 * notice then play that list round and round.
 */
#include "frontend/booster.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "battlefield/terrain_set.h"
#include "engine/datafile.h"
#include "engine/messages.h"
#include "frontend/battle_setup.h"
#include "frontend/save_load.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/removable_media.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"

namespace {

const StringTableEntries kStrings{
    {kStrBoosterNotFound, "File not found.  Insert the removable medium holding the booster pack."},
    {kStrBooster, "Booster"},
    {kStrBoosterLoading, "loading"},
    {kStrBoosterComplete, "Complete"},
    {kStrBoosterNothing, "Nothing installed"},
};

// Larger entries are refused rather than held in memory whole.
constexpr uint32_t kMaxEntryBytes = 256u << 20;

// Holds the folders given to SetBoosterSourceFolders; returned by reference so that the setter can
// assign to it. An empty list means no override.
std::vector<std::string>& SourceOverride()
{
    static std::vector<std::string> folders;
    return folders;
}

std::string Extension(const std::string& name)
{
    // The last dot counts: "a.b.bfd" gives "bfd", and a name without a dot gives "".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool OneOf(const std::string& ext, std::initializer_list<const char*> list)
{
    for (const char* e : list)
        if (strcasecmp(ext.c_str(), e) == 0) return true;
    return false;
}

std::string Stem(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Why an entry written beside its place at `temp` may not go there, by the
// reader of its kind; "" when it reads.  Maps and clips are taken as they
// come.
std::string Refusal(const std::string& temp, const std::string& name)
{
    // The kind comes from the entry's own name, because `temp` ends in ".new".
    const std::string ext = Extension(name);
    if (OneOf(ext, {"BFD"})) {
        if (g_gameDoc.CheckBattlefield(temp, Stem(name))) return {};
        const std::string why = g_gameDoc.LastError();
        // Keeps only what follows the last ": " of the error, so "x: y: bad size" is reported as
        // "bad size".
        const size_t colon = why.rfind(": ");
        return "not a battlefield the game can read: " + (colon == std::string::npos ? why : why.substr(colon + 2));
    }
    if (OneOf(ext, {"TER"})) return IsTerrainFile(temp) ? std::string() : "not a terrain set the game can read";
    if (!OneOf(ext, {"UNV", "UNW", "UNB"})) return {};
    // The global flag is set only around the reading of the design and put back before any return
    // below, so the rest of the game sees its former value.
    const int skipArt = g_skipModuleArt;
    g_skipModuleArt = 1;
    std::vector<uint8_t> bytes;
    std::unique_ptr<CUnit> unit;
    if (ReadUnitDesignEntry(temp, Stem(name), bytes)) unit.reset(ReadUnitDesign(bytes.data(), bytes.size()));
    g_skipModuleArt = skipArt;
    if (!unit) return "not a design the game can read";
    // The game names a design's file by the kind of unit it holds.
    if (strcasecmp(UnitDesignExtension(*unit) + 1, ext.c_str()) != 0)
        return OneOf(ext, {"UNV"}) ? "not a vehicle design" : OneOf(ext, {"UNB"}) ? "not a building design"
                                                                                   : "not a warrior design";
    return {};
}

// An `error` of 0 stands for a read-only file; callers with a failed write must therefore pass a
// nonzero code.
std::string CannotWrite(const std::string& path, int error)
{
    return "cannot be written to " + plat::WritePath(path) +
           (error ? std::string(": ") + std::strerror(error) : std::string(": the file is read-only"));
}

// Copies one entry: written beside its place, read back by the reader of
// its kind and only then renamed over an older file; "" when it was
// installed, else why not.  A clip replaces an older one, which the last
// installation left read-only, and is read-only too.
std::string CopyEntry(Datafile& pack, const DatafileEntry& entry, const std::string& path, const std::string& name,
                      bool clip)
{
    if (entry.unpackedSize > kMaxEntryBytes) return "too large";
    // The nothrow form turns a failed allocation into a reason for the list instead of an
    // exception that would end the whole installation.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(entry.unpackedSize) + 256]);
    if (!data) return "out of memory";
    // An entry of length 0 is not read from the pack; it goes on as an empty file and is judged by
    // Refusal like the others.
    const int size = entry.unpackedSize ? pack.GetData(&entry, data.get()) : 0;
    if (entry.unpackedSize && size <= 0) return "cannot be read from the pack";
    if (!clip && plat::IsReadOnly(plat::WritePath(path))) return CannotWrite(path, 0);
    const std::string beside = path + ".new";
    // Cleared so that an old errno is not reported as this failure's cause. If the write fails and
    // sets none, EIO is used, since 0 would be worded as "read-only".
    errno = 0;
    if (!plat::WriteFileAtomic(beside, data.get(), size_t(size))) {
        // Saved before DeleteFile, which may change errno.
        const int error = errno;
        plat::DeleteFile(beside);
        return CannotWrite(path, error ? error : EIO);
    }
    // The check runs on the file beside the target, so a refused entry leaves an older installed
    // file untouched.
    const std::string refused = Refusal(beside, name);
    if (!refused.empty()) {
        plat::DeleteFile(beside);
        return refused;
    }
    errno = 0;
    if (!plat::ReplaceFile(beside, path)) {
        const int error = errno;
        plat::DeleteFile(beside);
        return CannotWrite(path, error ? error : EIO);
    }
    if (clip) plat::SetReadOnly(path, true);
    return {};
}

}  // namespace

// ---- finding and installing --------------------------------------------------------------

std::vector<std::string> BoosterSourceFolders()
{
    // An override replaces the whole search. Otherwise the command line's folder wins over the ini
    // file's, and the one chosen comes before the removable media.
    if (!SourceOverride().empty()) return SourceOverride();
    std::vector<std::string> folders;
    std::string configured;
    if (CGameApp* app = GameApp()) {
        configured = app->CommandLine().boosterFolder;
        if (configured.empty()) configured = plat::GetPrivateProfileString("Paths", "Booster", "", app->GetIniPath());
    }
    if (!configured.empty()) folders.push_back(configured);
    // The configured folder may itself be a removable medium; it is then listed once, in its first
    // place.
    for (const std::string& media : plat::RemovableMediaFolders())
        if (media != configured) folders.push_back(media);
    return folders;
}

void SetBoosterSourceFolders(std::vector<std::string> folders) { SourceOverride() = std::move(folders); }

bool FindBoosterPack(const std::vector<std::string>& folders, BoosterPack& pack)
{
    // The first matching file that is not a directory wins, so the order of the folders decides.
    // `pack` is left as it was when nothing matches.
    for (const std::string& folder : folders) {
        plat::FindFile find;
        plat::FindData data;
        for (bool more = find.FindFirst(folder + "\\boost*.dta", data); more; more = find.FindNext(data)) {
            if (data.isDirectory) continue;
            pack = {folder, data.name};
            return true;
        }
    }
    return false;
}

std::string BoosterVolumeLine(const BoosterPack& pack)
{
    plat::VolumeInfo volume;
    if (!plat::GetVolumeInformation(pack.folder, volume)) return ResourceString(kStrBooster) + ":" + pack.fileName;
    char serial[16];
    // The serial is printed in lower-case hex without padding: label "DISK" and serial 0x1a2b give
    // "DISK SN:1a2b".
    std::snprintf(serial, sizeof serial, "%x", volume.serial);
    return volume.label + " SN:" + serial;
}

BoosterEntryKind BoosterEntryKindOf(const std::string& entryName)
{
    // The kind decides the target folder, whether the file ends up read-only and what the list
    // shows; anything of kind Other is passed over without a line.
    const std::string ext = Extension(entryName);
    if (OneOf(ext, {"BFD", "TER", "MAP"})) return BoosterEntryKind::Battlefield;
    if (OneOf(ext, {"UNV", "UNW", "UNB"})) return BoosterEntryKind::Design;
    if (OneOf(ext, {"avi"})) return BoosterEntryKind::Clip;
    return BoosterEntryKind::Other;
}

std::vector<std::string> CatalogueNamesOfClip(const std::string& clipName)
{
    std::vector<std::string> names;
    for (const CModuleInfo& entry : g_moduleCatalog.entries) {
        // Several modules may share one movie, so the search goes on after a match. Entries
        // without a name are left out, as they would add blank lines.
        if (entry.name.empty() || strcasecmp(entry.movieName.c_str(), clipName.c_str()) != 0) continue;
        std::string name = entry.name;
        // Line breaks inside a module's name become spaces, so that each name takes one line of
        // the list.
        for (size_t at; (at = name.find("\r\n")) != std::string::npos;) name.replace(at, 2, " ");
        names.push_back(name);
    }
    return names;
}

bool InstallBoosterPack(const BoosterPack& pack, const std::string& dataDir,
                        const std::function<void(const std::string&)>& addLine, std::vector<std::string>& clips)
{
    addLine(BoosterVolumeLine(pack));
    Datafile archive;
    if (archive.Open(pack.Path(), "rb") < 1) {
        ui::SkinMessageBoxId(kMsgCannotLoadFile, plat::ResolvePath(pack.Path()));
        return false;
    }
    addLine(ResourceString(kStrBoosterLoading) + "...");
    const std::string maps = dataDir + "\\Maps\\";
    const std::string units = dataDir + "\\Units\\";
    // Where the module catalogue looks for movies.
    const std::string art = dataDir + "\\Units\\Art\\";
    int installed = 0;
    for (int i = 0; i < archive.GetCount(); ++i) {
        const DatafileEntry* entry = archive.GetEntry(i);
        if (!entry) continue;
        // The name field need not end in a zero when it is full, so the length is bounded by the
        // field's size.
        const std::string name(entry->name, strnlen(entry->name, sizeof entry->name));
        const BoosterEntryKind kind = BoosterEntryKindOf(name);
        if (kind == BoosterEntryKind::Other) continue;
        // The name becomes a path: only a plain file name is taken.
        if (!IsValidSaveName(name)) {
            addLine(name + ": not installed (not a plain file name)");
            continue;
        }
        const bool clip = kind == BoosterEntryKind::Clip;
        const std::string& folder = kind == BoosterEntryKind::Battlefield ? maps : clip ? art : units;
        plat::CreateDirectory(folder);
        // A refused entry is reported and skipped; the remaining entries are still installed.
        const std::string why = CopyEntry(archive, *entry, folder + name, name, clip);
        if (!why.empty()) {
            addLine(name + ": not installed (" + why + ")");
            continue;
        }
        ++installed;
        // Purchases read the catalogue's copy of a design.
        if (kind == BoosterEntryKind::Design) g_unitCatalog.RefreshDesign(name.substr(0, name.rfind('.')));
        if (kind != BoosterEntryKind::Clip) {
            addLine(name);
            continue;
        }
        // The list shows the modules a clip belongs to, not its file name. A clip no module uses
        // adds no line but still counts as installed and joins the play list.
        for (const std::string& module : CatalogueNamesOfClip(name)) addLine(module);
        clips.push_back(folder + name);
    }
    // An installation that installed nothing is no success.
    addLine(ResourceString(installed > 0 ? kStrBoosterComplete : kStrBoosterNothing));
    // Done once after the loop, when the new clips are in the art folder, so that the catalogue
    // can find them.
    g_moduleCatalog.LocateAllArt();
    archive.CloseNoSort();
    return installed > 0;
}

// ---- the screen ------------------------------------------------------------------------

ui::DialogTemplate BoosterTemplate()
{
    // Each panel is listed along with controls whose rectangles lie inside it: the list box at
    // 158,29 of 120 x 82 fits the panel at 150,14 of 136 x 104. Moving a panel means moving its
    // contents too.
    ui::DialogTemplate t;
    t.id = kBoosterTemplate;
    t.caption = "Install booster";
    t.controls = {
        {kBoosterButtonPanel, "Static", "", 12, 14, 110, 36, 0},
        {kBoosterListPanel, "Static", "", 150, 14, 136, 104, 0},
        {kBoosterMoviePanel, "Static", "", 12, 62, 120, 84, 0},
        {kBoosterConfirmPanel, "Static", "", 234, 200, 52, 26, 0},
        {0, "Static", "booster pack", 20, 18, 90, 9, 0},
        ui::FancyButtonTemplate(kBoosterInstall, ">install booster", 20, 30, 80),
        {0, "Static", "installed", 158, 18, 100, 9, 0},
        {kBoosterList, "ListBox", "", 158, 29, 120, 82, ui::kTabStop},
        {0, "Static", "new units", 20, 66, 90, 9, 0},
        {kBoosterMovieWindow, "Static", "", 20, 77, 104, 62, 0},
        ui::FancyButtonTemplate(kBoosterConfirm, "^confirm", 240, 208, 40),
    };
    return t;
}

CBoosterDialog::CBoosterDialog() : CSkinDialog(BoosterTemplate()) {}

void CBoosterDialog::DeclareItems()
{
    m_skin.AddButton(Item(kBoosterButtonPanel), "pd12lnb", 9, 9);
    // The indices of the list and movie panels are kept because both start held below; Install
    // releases them once a pack has been found.
    m_listItem = m_skin.AddButton(Item(kBoosterListPanel), "pd25rnb", 9, 9);
    m_movieItem = m_skin.AddButton(Item(kBoosterMoviePanel), "pd15lnb", 9, 9);
    m_skin.AddButton(Item(kBoosterConfirmPanel), "pd12bsb", 11, 11);
    m_skin.m_held[m_listItem] = 1;
    m_skin.m_held[m_movieItem] = 1;
}

void CBoosterDialog::OnFirstPaint()
{
    CSkinDialog::OnFirstPaint();
    // The timer runs from the first paint on, but OnTimer does nothing until an installation has
    // filled the play list.
    SetTimer(kBoosterTimer, 100);
}

void CBoosterDialog::AddLine(const std::string& text)
{
    if (auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kBoosterList))) list->AddString(text);
    // Install runs to its end inside one command, so the screen is repainted after each line to
    // show progress meanwhile.
    ui::RepaintStack();
}

void CBoosterDialog::StopClips()
{
    // The pane is closed before the count drops to 0, because OnClipDone takes a remainder by the
    // count while the pane is open.
    m_pane.Close();
    for (std::string& clip : m_clips) clip.clear();
    m_clipCount = 0;
    m_nextClip = 0;
}

void CBoosterDialog::Install()
{
    CGameApp* app = GameApp();
    // Raised by 1 here and lowered by 1 on both ways out; a new early return must lower it too.
    if (app) app->DoWaitCursor(1);
    BoosterPack pack;
    // The folders are gathered again on each retry, so a medium inserted while the message was up
    // is found. Cancelling leaves the earlier list and clips as they were.
    while (!FindBoosterPack(BoosterSourceFolders(), pack)) {
        const int answer = plat::MessageBox(ResourceString(kStrBoosterNotFound), kMessageCaption,
                                            plat::MB_RETRYCANCEL | plat::MB_ICONEXCLAMATION);
        if (answer != plat::IDRETRY) {
            if (app) app->DoWaitCursor(-1);
            return;
        }
    }
    m_skin.ReleaseButton(m_listItem);
    m_skin.ReleaseButton(m_movieItem);
    if (auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kBoosterList))) list->ResetContent();
    // The play list is this installation's.
    StopClips();
    std::vector<std::string> clips;
    InstallBoosterPack(pack, FrontEndDataDir(), [this](const std::string& line) { AddLine(line); }, clips);
    // Clips beyond the play list's size are installed and listed but not played here.
    for (const std::string& clip : clips)
        if (m_clipCount < kBoosterPlayListSize) m_clips[m_clipCount++] = clip;
    if (app) app->DoWaitCursor(-1);
}

void CBoosterDialog::OnTimer(int id)
{
    // Leaving on an empty list also keeps the remainder below from dividing by 0.
    if (id != kBoosterTimer || m_pane.IsOpen() || m_clipCount == 0) return;
    // A clip that would not play is said once and left out of the loop.
    for (int tried = 0; tried < m_clipCount; ++tried) {
        std::string& clip = m_clips[m_nextClip];
        // m_nextClip stays on the clip that started; OnClipDone moves it on when the clip ends. A
        // clip that fails is emptied, so later rounds skip it without calling Play again.
        if (!clip.empty() && m_pane.Play(this, Item(kBoosterMovieWindow), clip, kClipOnce, kClipNotify, 0, 0)) return;
        clip.clear();
        m_nextClip = (m_nextClip + 1) % m_clipCount;
    }
}

void CBoosterDialog::OnClipDone(int code, int device)
{
    // Notices from another device, or arriving after the pane was closed, go to the base class.
    if (m_pane.IsOpen() && device == m_pane.Device()) {
        if (code == kClipSuccessful) {
            m_pane.Close();
            // Wraps round: with 3 clips, the one after index 2 is index 0. The next timer tick
            // starts it, now that the pane is closed.
            m_nextClip = (m_nextClip + 1) % m_clipCount;
        }
        return;
    }
    CSkinDialog::OnClipDone(code, device);
}

void CBoosterDialog::OnDestroy()
{
    // Repeats what the confirm button does, so that the timer and the pane are also ended when the
    // dialog goes away by another route.
    KillTimer(kBoosterTimer);
    m_pane.Close();
    CSkinDialog::OnDestroy();
}

void CBoosterDialog::OnSkinCommand(int id, int)
{
    switch (id) {
    case kBoosterInstall: Install(); break;
    case kBoosterConfirm:
        m_pane.Close();
        KillTimer(kBoosterTimer);
        EndDialog(1);
        break;
    default: break;
    }
}
