// Files and directories for game paths.
//
// The game builds Windows-style paths ("<data dir>\Units\Art\X.FLC", mixed
// case).  ResolvePath maps them to the host: '\' becomes '/', and each
// component that does not exist with that exact spelling is matched
// case-insensitively against the directory's entries (cached).  A component
// that matches nothing keeps its own spelling, so new files are created as
// the game names them, in directories whose existing case is re-used.
//
// The data directory may be two layers (SetPlayerLayer): the shipped data
// set, which is only read, and the player's own folder, which holds every
// file the game writes there.  Game paths keep naming the data directory;
// these functions decide which layer a path goes to, comparing the folders
// name by name as the game does (without regard to case).  A game path that
// names either layer and then climbs with ".." names no file: reading,
// writing, listing and changing it fail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// The host path a game path reads from: inside a layered data directory
// the player's copy when there is one, else the data set's, and for a file
// in neither the place it would be written to.
std::string ResolvePath(std::string_view gamePath);
// The host path a write to the game path goes to: the player's folder for
// a path inside a layered data directory (with the data set's spelling of
// the folders both hold), else as ResolvePath.  Creates nothing.
std::string WritePath(std::string_view gamePath);
// Forgets cached directory listings (after files were created outside).
void ClearPathCache();

// fopen on a resolved path.  Modes as the C library's ("rb", "r+b", "w+b").
FILE* OpenFile(std::string_view gamePath, const char* mode);
bool FileExists(std::string_view gamePath);
bool IsDirectory(std::string_view gamePath);
int64_t FileSize(std::string_view gamePath);   // -1 when missing
bool ReadWholeFile(std::string_view gamePath, std::vector<uint8_t>& out);
// Replace-by-rename: writes a temporary file beside the target, then renames
// it over the target, so a crash never leaves a half-written file.
bool WriteFileAtomic(std::string_view gamePath, const void* data, size_t size);
// Creates a new file of a unique name beside the target (its name followed by
// ".tmp" and six random characters), open for writing and reading ("w+b"),
// with the target's permissions (0644 when the target is missing).  Never
// touches an existing file.  `*hostPath` gets the new file's host path; null
// when it cannot be created.
FILE* CreateFileBeside(std::string_view gamePath, std::string* hostPath);
// Several files replaced together: each new version is written whole and
// synced beside its target first, then each is renamed over its target,
// whose old file is kept under another name until all are in place.  When
// any step fails every target is as it was, no new version is left, and
// `*why` says why in the system's words.
bool WriteFilesAtomic(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::string* why);
// Tests of failing disks: every file made beside a target from now on (by
// CreateFileBeside, WriteFileAtomic and WriteFilesAtomic) keeps its name but
// writes into this device, such as "/dev/full"; null makes them ordinary
// files again.
void RedirectFilesBesideForTests(const char* device);
// Tests of folders the game may not write into: from now on no file can be
// made beside a target, failing with this errno (EROFS: a read-only file
// system); 0 ends it.
void FailFilesBesideForTests(int error);
// Why no file can be written beside the target, in the system's words
// ("Permission denied", "No space left on device"): a file is made beside it,
// a byte written and synced, and the file removed.  "" when that works.
std::string WriteProblem(std::string_view gamePath);
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool DeleteFile(std::string_view gamePath);
bool RenameFile(std::string_view from, std::string_view to);   // never over an existing file
// Renames `from` over `to`, replacing it in one step.
bool ReplaceFile(std::string_view from, std::string_view to);
bool CreateDirectory(std::string_view gamePath);   // also creates parents
bool SetReadOnly(std::string_view gamePath, bool readOnly);
bool IsReadOnly(std::string_view gamePath);

// Find-first/next over a pattern whose last component may hold '*' and '?'
// (matched case-insensitively).  Results come in case-insensitive sorted order.
struct FindData {
    std::string name;   // file name with extension, as stored on disk
    bool isDirectory = false;
    int64_t size = 0;
};
class FindFile {
public:
    // True when at least one entry matched; the first is in `data`.
    bool FindFirst(std::string_view pattern, FindData& data);
    bool FindNext(FindData& data);
private:
    std::vector<FindData> m_matches;
    size_t m_next = 0;
};
// '*' and '?' wildcard match, case-insensitive (ASCII).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Two layers under one data directory.  From now on a game path inside
// `dataSet` is looked up in `player` first (at the same place inside it),
// then in `dataSet`.  Whatever changes a file or folder there (writing,
// creating, renaming, deleting, making read-only, opening for update, which
// first copies the data set's file) acts on the player's copy, whose
// folders are made as needed: the data set is never changed.  Listings
// (FindFile) show the files of both, a name the player's folder holds
// once, as the player's.  Deleting removes only the player's copy, so that
// the data set's file of that name is seen again.  An empty `dataSet`, or a
// `player` folder that is the data set itself, ends the layering.
void SetPlayerLayer(const std::string& dataSet, const std::string& player);
// The two folders of the layering ("" when there is none).
std::string LayerDataSet();
std::string LayerPlayerFolder();

// The directory of the running executable (no trailing separator).
std::string ProgramDirectory();
// $GRIMVAST_CONFIG_DIR, else $XDG_CONFIG_HOME/grimvast, else ~/.config/grimvast;
// created when missing.  Stands in for "the Windows directory".
std::string ConfigDirectory();
// The same folder without creating it.
std::string ConfigDirectoryPath();
// The player's own files: $GRIMVAST_PLAYER_DIR, else
// $XDG_DATA_HOME/grimvast, else ~/.local/share/grimvast (no trailing
// separator).  Not created here: the first file written into it makes it.
std::string PlayerDirectory();
// A per-user temporary directory with a trailing '/', created when missing.
std::string TempDirectory();
// A folder of this process's own inside TempDirectory, with a trailing '/',
// created when missing; making it removes those of processes that ended
// without removing theirs.  RemoveInstanceTempDirectory removes it and what
// it holds (at the program's end).
std::string InstanceTempDirectory();
void RemoveInstanceTempDirectory();

}  // namespace plat
