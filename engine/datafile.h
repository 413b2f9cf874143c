// Datafile: the one container format of the game.  A single file of named
// blobs ("entries"), each stored raw or packed with the LZ block coder, with
// the index at the end.  The sound bank, unit designs, battlefields and saved
// battles, terrain sets, campaigns, booster packs and the roster are all
// Datafiles; only the extension differs.
//
// File layout (little-endian, 32-bit fields):
//   0   ".DTA" magic (2E 44 54 41)
//   4   index position (file offset of the index = end of the entry data)
//   8   entry data, at the offsets the index gives
//   index position:      entry count, sorted flag (1 = ascending by name),
//                        count x 88-byte DatafileEntry
// Bytes after the last index entry (left from an older, longer index) are
// ignored.  A new empty archive is 16 bytes: magic, 8, count 0, sorted flag.
//
// Names are compared without regard to case over at most 63 characters.
//
// Usage:
//   Reading:  Datafile df; if (df.Open(path, "rb") < 1) -> missing/empty;
//             const DatafileEntry* e = df.Find("NAME");   (or GetEntry(i))
//             CMemFile mf; if (df.ReadToMemFile(e, &mf)) { CArchive ar(&mf, CArchive::load); ...
//                 delete[] mf.Detach(); }
//             df.CloseNoSort();
//   Writing:  Datafile df; df.Open(path, "w+b")   (start afresh)
//                      or df.Open(path, "r+b")   (add to it, created when missing);
//             df.AddFromMemFile("NAME", &mf, 1, 0, 0);   (or AddData from memory)
//             if (!df.Close(1)) -> not written;
//   Replacing: Datafile df; df.OpenReplacement(path, keep);   (a new version beside it)
//             df.AddData(...);
//             if (!df.Commit(1)) -> not written, the archive at `path` as it was;
//
// Every failure is reported with a warning beep and a message box carrying
// the archive's own text (such as "Datafile Open: Bad ID\n"), or kept by the
// innermost DatafileErrorScope while one lives; the functions return 0 or -1.  A corrupt or hostile file never makes them read or write
// out of bounds: the index is checked against the file when it is opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CMemFile;

// One index entry; 88 bytes on disk, written field by field.
struct DatafileEntry {
    char name[64] = {};         // NUL-terminated, at most 63 characters, no directory
    int32_t compression = 0;    // 0 stored, 1 LZ-packed
    uint32_t storedSize = 0;    // bytes occupied in the file
    uint32_t unpackedSize = 0;  // bytes after unpacking (= storedSize for type 0)
    uint32_t offset = 0;        // data offset from the start of the file
    int32_t user1 = 0;          // user values: written as 0, never interpreted
    int32_t user2 = 0;
};

constexpr int kDatafileEntrySize = 88;
constexpr int kDatafileNameLength = 63;

class Datafile {
public:
    Datafile();
    ~Datafile();   // CloseNoSort
    Datafile(const Datafile&) = delete;
    Datafile& operator=(const Datafile&) = delete;

    // Opens the archive at a game path with a C stream mode: "rb" (read),
    // "r+b" (update; created when missing), "w+b" (start afresh).  A file name
    // without '.' gets ".DTA" appended.  Returns the entry count, or -1 (a
    // missing file opened without '+' fails silently; every other failure is
    // reported).  After a failed Open the archive is closed.
    int Open(const std::string& path, const char* mode);
    // Starts a new version of the archive at `path` in a file of a unique
    // name beside it: empty, or with `keep` a copy of the current archive (a
    // missing one counts as empty).  The archive at `path` is not touched
    // until Commit.  Returns the entry count, or -1 (reported).
    int OpenReplacement(const std::string& path, bool keep);
    // Writes the index, flushes, syncs and closes the new version begun by
    // OpenReplacement and renames it over the archive.  True only when all of
    // it succeeded; otherwise the new version is deleted and the archive is
    // as it was.  False when nothing was begun.
    bool Commit(int sort);
    // Writes the index back when it changed or `sort` is set (sorting the
    // entries by name first when `sort`), then closes.  True when every write,
    // the flush and the close succeeded (or nothing was open).  A new version
    // begun by OpenReplacement is abandoned instead: deleted, and false.
    bool Close(int sort);
    bool CloseNoSort() { return Close(0); }

    // The entry of that name (case-insensitive, first 63 characters), or null.
    // Pointers into the index stay valid until the next AddData/RemoveData/Close.
    DatafileEntry* Find(const char* name);
    // The entry at `index`, or null when it is out of range.
    DatafileEntry* GetEntry(int index);

    // Reads and unpacks the entry into `buffer`, which must hold its
    // unpackedSize bytes.  Returns unpackedSize, or 0 on failure (reported).
    int GetData(const DatafileEntry* entry, void* buffer);
    // Stores `size` bytes under `name` (cut to 63 characters), replacing an
    // entry of the same name.  compression 1 packs the data, falling back to
    // stored when packing does not shrink it.  Returns the stored size, or 0
    // (-1 when the index cannot be allocated) on failure.
    int AddData(const char* name, int compression, int size, const void* data, int user1, int user2);
    // Adds every file matching the wildcard path (size above 0) under its file
    // name.  Returns the last AddData result, or 0.
    int AddFile(const std::string& wildcardPath, int compression);
    // Writes the entry named by the file name of `entryPath` to `outputPath`.
    // Returns the bytes written, or 0.
    int ExtractFile(const std::string& entryPath, const std::string& outputPath);
    // Cuts the entry out of the archive.  The shortened archive is written to
    // a temporary file beside it and renamed over it, so the old archive stays
    // whole until the new one is complete.  Returns 1, or 0.
    int RemoveData(const DatafileEntry* entry);
    // Reads the entry whole into a new[]-allocated buffer of unpackedSize + 2
    // bytes and attaches it to `file` (length unpackedSize + 2, not owned).
    // The caller frees it with delete[] after mf.Detach().  Returns 1, or 0.
    int ReadToMemFile(const DatafileEntry* entry, CMemFile* file);
    // Stores the memory file's contents with AddData; true when that returned
    // non-zero.  The memory file is left as it was.
    bool AddFromMemFile(const char* name, CMemFile* file, int compression, int user1, int user2);

    // Formats the text, sounds the warning beep and shows it in a message
    // box (or only keeps it in the innermost DatafileErrorScope).  Returns 0.
    static int ShowFormattedError(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

    bool IsOpen() const { return m_stream != nullptr; }
    int GetCount() const { return m_count; }
    bool IsSorted() const { return m_sorted != 0; }
    uint32_t GetIndexPosition() const { return m_indexPos; }
    const std::string& GetPath() const { return m_path; }

private:
    bool ReadIndex();
    // Reports a damaged index ("Datafile Open: <what> in <file>"); false.
    bool IndexError(const char* what);
    // Reports an entry that cannot be read ("Datafile GetData: <what> in
    // entry <name> of <file>"); false.
    bool EntryError(const DatafileEntry* entry, const char* what);
    bool ReadEntry(const DatafileEntry* entry, void* buffer);
    // Reads the index of the open stream, or writes the header of a fresh
    // archive; the entry count, or -1 (the stream is then released).
    int StartStream(bool fresh);
    // Writes the index when needed and closes the stream; true when every
    // write, the flush, the sync (when `sync`) and the close succeeded.
    bool FinishStream(int sort, bool sync);
    void ReleaseStream();

    std::string m_replaces;   // the archive a replacement version is renamed over

    uint32_t m_indexPos = 0;
    int m_dirty = 0;
    int m_sorted = 0;
    int m_count = 0;
    std::vector<DatafileEntry> m_entries;
    FILE* m_stream = nullptr;
    std::string m_path = "NOFILE";
};

// The case-insensitive bounded name compare of the index (ASCII case folding,
// at most 63 characters); <0, 0, >0.
int DatafileCompareNames(const char* a, const char* b);

// While one lives, the failures Datafile reports are kept in it instead of
// shown, for a caller that tells the player once, in its own words.  Scopes
// nest; the innermost keeps the texts.  User-interface thread only.
class DatafileErrorScope {
public:
    DatafileErrorScope();
    ~DatafileErrorScope();
    DatafileErrorScope(const DatafileErrorScope&) = delete;
    DatafileErrorScope& operator=(const DatafileErrorScope&) = delete;
    // The texts reported so far, oldest first, without their line ends.
    const std::vector<std::string>& Errors() const { return m_errors; }
    void Clear() { m_errors.clear(); }

private:
    friend class Datafile;
    DatafileErrorScope* m_outer;
    std::vector<std::string> m_errors;
};

// Why a file at the game path could not be written, in the system's words
// ("No space left on device", "Read-only file system"): what a file made
// beside it meets, else the last failure `scope` kept, else `fallback`.
std::string WriteFailureReason(const std::string& gamePath, const DatafileErrorScope& scope,
                               const std::string& fallback = "it cannot be written");
