// Files and directories for game paths.
//
// The game builds Windows-style paths ("<data dir>\Units\Art\X.FLC", mixed
// case).  ResolvePath maps them to the host: '\' becomes '/', and each
// component that does not exist with that exact spelling is matched
// case-insensitively against the directory's entries (cached).  A component
// that matches nothing keeps its own spelling, so new files are created as
// the game names them, in directories whose existing case is re-used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

std::string ResolvePath(std::string_view gamePath);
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
// Tests of failing disks: every file made beside a target from now on (by
// CreateFileBeside and WriteFileAtomic) keeps its name but writes into this
// device, such as "/dev/full"; null makes them ordinary files again.
void RedirectFilesBesideForTests(const char* device);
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

// The directory of the running executable (no trailing separator).
std::string ProgramDirectory();
// $GRIMVAST_CONFIG_DIR, else $XDG_CONFIG_HOME/grimvast, else ~/.config/grimvast;
// created when missing.  Stands in for "the Windows directory".
std::string ConfigDirectory();
// A per-user temporary directory with a trailing '/', created when missing.
std::string TempDirectory();

}  // namespace plat
