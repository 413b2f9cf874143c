// Datafile archive (see datafile.h for the file layout).
#include "engine/datafile.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>
#include <memory>
#include <new>

#include <unistd.h>

#include "engine/archive.h"
#include "engine/lz.h"
#include "engine/messages.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

// Keeps named, optionally compressed blocks of data in one archive file: an 8-byte header, the
// data, then an index at the position the header records. Opening loads the whole index into
// m_entries, and lookups, reads and additions work from that copy. Added data is written where the
// index stood, and FinishStream puts the index back behind it, so a changed archive has to be
// closed or committed. Removal builds a shortened file and renames it over the old one.
// OpenReplacement works in a temporary file that takes over the target's name only through Commit.
const uint8_t kMagic[4] = {'.', 'D', 'T', 'A'};
// Four ID bytes plus the 32-bit index position. It is also the lowest offset an entry may have and
// the index position of an empty archive.
constexpr uint32_t kHeaderSize = 8;
// A packed stream unpacks to at most this many bytes per stored byte (a
// 4-byte run item yields 4111 bytes); a larger claim marks a corrupt index.
constexpr uint64_t kMaxExpansion = 1028;

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t GetU32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before the shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// On a short read v keeps its old value, so callers must test the result before using it.
bool ReadU32(FILE* f, uint32_t& v)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    v = GetU32(b);
    return true;
}

bool WriteU32(FILE* f, uint32_t v)
{
    uint8_t b[4];
    PutU32(b, v);
    return std::fwrite(b, 1, 4, f) == 4;
}

// Positions above 0x7FFFFFFF are refused before the cast, because long may have only 32 bits.
// Calling this before a transfer also meets the stdio rule that an update stream must be
// repositioned between reading and writing.
bool Seek(FILE* f, uint64_t pos)
{
    return pos <= 0x7FFFFFFF && std::fseek(f, (long)pos, SEEK_SET) == 0;
}

// Fixed 88-byte record: 64 name bytes, then six 32-bit fields at offsets 64 to 84. DecodeEntry
// must mirror any change here, and existing archives depend on the layout.
void EncodeEntry(const DatafileEntry& e, uint8_t* p)
{
    std::memcpy(p, e.name, 64);
    PutU32(p + 64, (uint32_t)e.compression);
    PutU32(p + 68, e.storedSize);
    PutU32(p + 72, e.unpackedSize);
    PutU32(p + 76, e.offset);
    PutU32(p + 80, (uint32_t)e.user1);
    PutU32(p + 84, (uint32_t)e.user2);
}

void DecodeEntry(const uint8_t* p, DatafileEntry& e)
{
    std::memcpy(e.name, p, 64);
    e.compression = (int32_t)GetU32(p + 64);
    e.storedSize = GetU32(p + 68);
    e.unpackedSize = GetU32(p + 72);
    e.offset = GetU32(p + 76);
    e.user1 = (int32_t)GetU32(p + 80);
    e.user2 = (int32_t)GetU32(p + 84);
}

// The index block: count, sorted flag, entries.
bool WriteIndex(FILE* f, const std::vector<DatafileEntry>& entries, int sorted)
{
    if (!WriteU32(f, (uint32_t)entries.size()) || !WriteU32(f, (uint32_t)sorted))
        return false;
    uint8_t rec[kDatafileEntrySize];
    for (const DatafileEntry& e : entries) {
        EncodeEntry(e, rec);
        if (std::fwrite(rec, 1, sizeof rec, f) != sizeof rec)
            return false;
    }
    return true;
}

// An entry read from a file is usable only when its name is terminated and
// its data lies between the header and the index.
bool EntryIsSound(const DatafileEntry& e, uint32_t indexPos)
{
    if (std::memchr(e.name, 0, sizeof e.name) == nullptr)
        return false;
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass as lying before the index.
    if (e.offset < kHeaderSize || (uint64_t)e.offset + e.storedSize > indexPos)
        return false;
    // GetData returns the unpacked size as an int, so larger values could not be reported.
    if (e.unpackedSize > 0x7FFFFFFF)
        return false;
    if (e.compression == 0)
        return e.storedSize == e.unpackedSize;
    // Ten stored bytes may claim at most 10280 unpacked ones, which bounds what callers allocate
    // on the index's word. The compression type itself is not checked here; ReadEntry rejects
    // unknown types when the entry is read.
    return e.unpackedSize <= (uint64_t)e.storedSize * kMaxExpansion;
}

// Copies bytes [from, to) of `in` to the current position of `out`.
bool CopyRange(FILE* in, FILE* out, uint64_t from, uint64_t to, bool& readFailed)
{
    readFailed = false;
    // An empty range is a success: cutting the first entry, at offset 8, asks for bytes [8, 8).
    if (from >= to)
        return true;
    if (!Seek(in, from)) {
        readFailed = true;
        return false;
    }
    uint8_t buf[65536];
    uint64_t left = to - from;
    while (left > 0) {
        // Full blocks first, then the rest: 150000 bytes go as 65536, 65536 and 18928.
        size_t n = left > sizeof buf ? sizeof buf : (size_t)left;
        if (std::fread(buf, 1, n, in) != n) {
            readFailed = true;
            return false;
        }
        if (std::fwrite(buf, 1, n, out) != n)
            return false;
        left -= n;
    }
    return true;
}

// The position just after the directory part of a game path.
size_t FileNameStart(const std::string& path)
{
    size_t p = path.find_last_of("\\/:");
    return p == std::string::npos ? 0 : p + 1;
}

}  // namespace

// Orders names without regard to ASCII case; other bytes compare by their unsigned value. The sort
// in FinishStream, the order check in ReadIndex and the binary search in Find all depend on this
// same order, so a change here affects archives already marked as sorted.
int DatafileCompareNames(const char* a, const char* b)
{
    // Only the first kDatafileNameLength characters count, which is also where AddData cuts a
    // name, so an overlong name still finds the entry stored under its shortened form.
    for (int i = 0; i < kDatafileNameLength; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y + 32);
        if (x != y)
            return (int)x - (int)y;
        if (x == 0)
            return 0;
    }
    return 0;
}

namespace {

// Innermost active scope, or null when errors go to a message box. It is shared by all Datafile
// objects, not kept per archive.
DatafileErrorScope* s_errorScope = nullptr;

}  // namespace

// Scopes form a stack linked through m_outer, so they must be destroyed in the reverse order of
// their creation, as local variables are. While scopes are nested, only the innermost one collects
// messages.
DatafileErrorScope::DatafileErrorScope() : m_outer(s_errorScope) { s_errorScope = this; }

DatafileErrorScope::~DatafileErrorScope() { s_errorScope = m_outer; }

// Takes the first reason available: what WriteProblem reports for the path, then the last error
// the scope collected, then the caller's fallback text.
std::string WriteFailureReason(const std::string& gamePath, const DatafileErrorScope& scope, const std::string& fallback)
{
    std::string why = plat::WriteProblem(gamePath);
    if (why.empty() && !scope.Errors().empty()) why = scope.Errors().back();
    return why.empty() ? fallback : why;
}

// Returns 0 in both cases, so int methods can report and fail in one return statement. Text beyond
// 511 characters is cut off.
int Datafile::ShowFormattedError(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Inside a scope nothing is shown: the message is kept without its trailing line breaks, ready
    // to be placed in another text.
    if (s_errorScope) {
        std::string kept = text;
        while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
        s_errorScope->m_errors.push_back(std::move(kept));
        return 0;
    }
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    plat::MessageBox(text, kMessageCaption, plat::MB_OK | plat::MB_ICONINFORMATION);
    return 0;
}

Datafile::Datafile() = default;

Datafile::~Datafile()
{
    CloseNoSort();
}

// Closes the stream without writing the index and resets the state that belongs to it. Pending
// index changes are lost, so FinishStream must write them first. m_path and m_replaces are left
// for the caller to settle.
void Datafile::ReleaseStream()
{
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_entries.clear();
    m_count = 0;
    m_dirty = 0;
    m_sorted = 0;
    m_indexPos = 0;
}

// Returns the number of entries, 0 for a new archive, or -1 on failure.
int Datafile::Open(const std::string& path, const char* mode)
{
    if (m_stream)
        CloseNoSort();
    m_path = path;
    // Only the file name is searched for a dot, so "maps.old/units" still becomes
    // "maps.old/units.DTA".
    if (m_path.find('.', FileNameStart(m_path)) == std::string::npos)
        m_path += ".DTA";
    std::string m = mode ? mode : "rb";
    if (m.empty())
        m = "rb";

    // A missing file is created only if the mode allows updating: "r+b" turns into "w+b", while
    // plain "rb" returns -1 without a message.
    if (!plat::FileExists(m_path) || plat::IsDirectory(m_path)) {
        if (m.find('+') == std::string::npos)
            return -1;
        m[0] = 'w';
    }
    m_stream = plat::OpenFile(m_path, m.c_str());
    // If the requested mode fails, the archive is tried read-only, so one that cannot be written
    // can still be read.
    if (!m_stream) {
        m = "rb";
        m_stream = plat::OpenFile(m_path, m.c_str());
    }
    if (!m_stream) {
        const bool writing = m.find_first_of("wa+") != std::string::npos;
        ShowFormattedError("Datafile Open: unable to open file %s in mode %s\n",
                           (writing ? plat::WritePath(m_path) : plat::ResolvePath(m_path)).c_str(), m.c_str());
        return -1;
    }
    // Tests the mode that finally succeeded: after the fallback to "rb" the existing index is read
    // and no new header is written.
    return StartStream(std::tolower((unsigned char)m[0]) == 'w');
}

// Shared by Open and OpenReplacement once m_stream and m_path are set. On failure the stream is
// already closed, so callers have only their own files and names to clean up.
int Datafile::StartStream(bool fresh)
{
    m_entries.clear();
    m_count = 0;
    m_sorted = 0;
    m_dirty = 0;

    if (fresh) {
        const bool written = std::fwrite(kMagic, 1, 4, m_stream) == 4 && WriteU32(m_stream, kHeaderSize) &&
                             std::fflush(m_stream) == 0;
        if (!written) {
            ShowFormattedError("Datafile Open: unable to write file %s\n", plat::WritePath(m_path).c_str());
            ReleaseStream();
            return -1;
        }
        // An empty archive has its index right behind the header. Marking it dirty makes even an
        // archive with no entries get its index block on closing.
        m_indexPos = kHeaderSize;
        m_dirty = 1;
        return 0;
    }
    if (!ReadIndex()) {
        ReleaseStream();
        return -1;
    }
    m_dirty = 0;
    std::fflush(m_stream);
    return m_count;
}

// Starts a new version of the archive in a temporary file beside the target, with the old contents
// if keep is set. A non-empty m_replaces marks this state: Close then throws the temporary file
// away, and only Commit puts it in place.
int Datafile::OpenReplacement(const std::string& path, bool keep)
{
    if (m_stream)
        CloseNoSort();
    std::string target = path;
    if (target.find('.', FileNameStart(target)) == std::string::npos)
        target += ".DTA";
    std::vector<uint8_t> old;
    const bool copy = keep && plat::FileExists(target) && !plat::IsDirectory(target);
    // The old archive is read before the temporary file is created, so a failure here leaves
    // nothing to delete.
    if (copy && !plat::ReadWholeFile(target, old)) {
        ShowFormattedError("Datafile Open: unable to open file %s in mode %s\n", plat::ResolvePath(target).c_str(),
                           "rb");
        return -1;
    }
    std::string temp;
    m_stream = plat::CreateFileBeside(target, &temp);
    if (!m_stream) {
        ShowFormattedError("Datafile Open: unable to create a file beside %s\n", plat::WritePath(target).c_str());
        return -1;
    }
    m_path = temp;
    m_replaces = target;
    if (copy && !old.empty() &&
        (std::fwrite(old.data(), 1, old.size(), m_stream) != old.size() || std::fflush(m_stream) != 0)) {
        ShowFormattedError("Datafile Open: unable to write file %s\n", temp.c_str());
        CloseNoSort();
        return -1;
    }
    // An existing file of zero length has no header to read, so it is treated like a new archive.
    const int count = StartStream(!copy || old.empty());
    // StartStream has already released the stream, and Close does nothing without one, so the
    // temporary file must be deleted here.
    if (count < 0) {
        plat::DeleteFile(temp);
        m_replaces.clear();
    }
    return count;
}

// Returns false if no replacement is open. Whether it succeeds or not, the stream is closed and
// m_path names the target again; on failure the temporary file is deleted.
bool Datafile::Commit(int sort)
{
    if (!m_stream || m_replaces.empty())
        return false;
    // Both names are copied first, since the members change before the rename and the cleanup use
    // them.
    const std::string temp = m_path;
    const std::string target = m_replaces;
    m_replaces.clear();
    // The data is synced to disk and the stream closed before the rename, so the target's name
    // does not come to refer to a half-written file.
    bool ok = FinishStream(sort, true);
    if (ok && !plat::ReplaceFile(temp, target)) {
        ok = false;
        ShowFormattedError("Datafile Close: couldn't rename %s over %s\n", temp.c_str(),
                           plat::WritePath(target).c_str());
    }
    if (!ok)
        plat::DeleteFile(temp);
    plat::ClearPathCache();
    m_path = target;
    return ok;
}

bool Datafile::IndexError(const char* what)
{
    ShowFormattedError("Datafile Open: %s in %s\n", what, plat::ResolvePath(m_path).c_str());
    return false;
}

// Loads and checks the index into local variables, and sets the members only when every entry has
// passed.
bool Datafile::ReadIndex()
{
    FILE* f = m_stream;
    uint64_t fileSize = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long end = std::ftell(f);
        fileSize = end > 0 ? (uint64_t)end : 0;
    }
    std::rewind(f);

    uint8_t magic[4];
    if (std::fread(magic, 1, 4, f) != 4)
        return IndexError("Bad read reading ID");
    if (std::memcmp(magic, kMagic, 4) != 0)
        return IndexError("Bad ID");
    uint32_t indexPos = 0;
    if (!ReadU32(f, indexPos))
        return IndexError("Bad read index position");
    // The index position comes from the file, so it must lie between the header and the end before
    // anything is read there.
    if (indexPos < kHeaderSize || indexPos > fileSize || !Seek(f, indexPos))
        return IndexError("Bad seek");
    uint32_t count = 0;
    if (!ReadU32(f, count))
        return IndexError("Bad read index count");
    uint32_t sorted = 0;
    if (!ReadU32(f, sorted))
        return IndexError("Bad read index sort flag");
    // The count is checked against the bytes that follow before anything is
    // allocated for it.
    const uint64_t room = fileSize - indexPos - 8;
    // The subtraction above cannot wrap, because the 8 bytes of count and flag were just read. In
    // a 200-byte file with its index at 100, room is 92: one 88-byte record fits, and a count of 2
    // is refused. The product is taken in 64 bits so a huge count cannot wrap.
    if ((uint64_t)count * kDatafileEntrySize > room)
        return IndexError("Bad read index");

    std::vector<DatafileEntry> entries(count);
    uint8_t rec[kDatafileEntrySize];
    for (uint32_t i = 0; i < count; ++i) {
        if (std::fread(rec, 1, sizeof rec, f) != sizeof rec)
            return IndexError("Bad read index");
        DecodeEntry(rec, entries[i]);
        if (!EntryIsSound(entries[i], indexPos))
            return IndexError("Bad read index");
    }
    // A "sorted" index whose names are out of order would make lookups miss
    // entries; it is searched linearly instead.
    for (uint32_t i = 1; sorted != 0 && i < count; ++i)
        if (DatafileCompareNames(entries[i - 1].name, entries[i].name) > 0)
            sorted = 0;
    m_entries = std::move(entries);
    m_count = (int)count;
    m_sorted = sorted != 0 ? 1 : 0;
    m_indexPos = indexPos;
    return true;
}

// Closing when nothing is open counts as success. Abandoning an uncommitted replacement returns
// false, since nothing reached the target.
bool Datafile::Close(int sort)
{
    if (!m_stream)
        return true;
    if (!m_replaces.empty()) {
        // A new version that was not committed is abandoned.
        const std::string temp = m_path;
        // ReleaseStream rather than FinishStream: an index for a file about to be deleted would be
        // wasted work.
        ReleaseStream();
        plat::DeleteFile(temp);
        m_path = m_replaces;
        m_replaces.clear();
        return false;
    }
    const bool ok = FinishStream(sort, false);
    if (!ok)
        ShowFormattedError("Datafile Close: couldn't write file %s\n", plat::WritePath(m_path).c_str());
    return ok;
}

// Writes the index if needed and closes the stream in every case. With neither a change nor a sort
// request the file's contents stay untouched, as an archive opened for reading needs.
bool Datafile::FinishStream(int sort, bool sync)
{
    bool ok = true;
    if (m_dirty || sort) {
        if (sort) {
            std::sort(m_entries.begin(), m_entries.end(), [](const DatafileEntry& a, const DatafileEntry& b) {
                return DatafileCompareNames(a.name, b.name) < 0;
            });
            m_sorted = 1;
        } else {
            m_sorted = 0;
        }
        // Byte 4 of the header holds the index position, just after the ID. The index itself goes
        // at m_indexPos, directly behind the last data byte.
        ok = Seek(m_stream, 4) && WriteU32(m_stream, m_indexPos) && Seek(m_stream, m_indexPos) &&
             WriteIndex(m_stream, m_entries, m_sorted);
    }
    // `ok` stands on the right so that each step still runs after an earlier failure; otherwise
    // fclose could be skipped and the stream left open.
    ok = std::fflush(m_stream) == 0 && ok;
    if (sync)
        ok = fsync(fileno(m_stream)) == 0 && ok;
    ok = std::fclose(m_stream) == 0 && ok;
    // Cleared first because ReleaseStream would close the stream a second time.
    m_stream = nullptr;
    ReleaseStream();
    return ok;
}

// Returns a pointer into m_entries, valid only until an entry is added or removed or the archive
// is closed. An unsorted index is scanned from the front, so the first of several equal names
// wins.
DatafileEntry* Datafile::Find(const char* name)
{
    if (!name || m_count <= 0)
        return nullptr;
    if (!m_sorted) {
        for (DatafileEntry& e : m_entries)
            if (DatafileCompareNames(name, e.name) == 0)
                return &e;
        return nullptr;
    }
    // With A, C, E, G and a search for E, low 0 and high 3 give mid 1 (C); E is greater, so low
    // becomes 2 and the next mid, 2, is the match.
    int low = 0, high = m_count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = DatafileCompareNames(name, m_entries[mid].name);
        if (c == 0)
            return &m_entries[mid];
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

DatafileEntry* Datafile::GetEntry(int index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return &m_entries[index];
}

// The buffer must hold unpackedSize bytes. The result is that size, so 0 stands for an error as
// well as for an empty entry.
int Datafile::GetData(const DatafileEntry* entry, void* buffer)
{
    if (!entry || !buffer || !ReadEntry(entry, buffer))
        return 0;
    return (int)entry->unpackedSize;
}

bool Datafile::EntryError(const DatafileEntry* entry, const char* what)
{
    ShowFormattedError("Datafile GetData: %s in entry %.64s of %s\n", what, entry->name,
                       plat::ResolvePath(m_path).c_str());
    return false;
}

// Works from the entry's fields alone, so a copy of an entry will do, provided the archive has not
// moved its data since.
bool Datafile::ReadEntry(const DatafileEntry* entry, void* buffer)
{
    if (!m_stream || !Seek(m_stream, entry->offset))
        return EntryError(entry, "seek error");
    switch (entry->compression) {
    case 0:
        // Raw data goes straight into the caller's buffer. The sizes must agree because the caller
        // allocates by unpackedSize while the read uses storedSize.
        if (entry->storedSize != entry->unpackedSize ||
            std::fread(buffer, 1, entry->storedSize, m_stream) != entry->storedSize)
            return EntryError(entry, "comp none read error");
        break;
    case 1: {
        std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[entry->storedSize ? entry->storedSize : 1]);
        if (!temp)
            return EntryError(entry, "Out of memory alloc'ing temp");
        if (std::fread(temp.get(), 1, entry->storedSize, m_stream) != entry->storedSize)
            return EntryError(entry, "COMPRESSED read error");
        // The caller's buffer holds the unpacked size: a stream that decodes
        // to anything else is corrupt.
        int64_t got = LzDecompress(temp.get(), static_cast<uint8_t*>(buffer), entry->storedSize, entry->unpackedSize);
        if (got != (int64_t)entry->unpackedSize)
            return EntryError(entry, "COMPRESSED data corrupt");
        break;
    }
    default:
        return EntryError(entry, ("unknown compression type " + std::to_string(entry->compression)).c_str());
    }
    return true;
}

// Adds a block, replacing one of the same name, and returns the stored size. That is the packed
// size for compressed data, and 0 for an empty entry as well as for a failure. Pointers from Find
// and GetEntry are no longer valid afterwards.
int Datafile::AddData(const char* name, int compression, int size, const void* data, int user1, int user2)
{
    if (!name)
        name = "";
    // RemoveData rewrites the archive and lowers m_indexPos, so it must run before the new entry
    // takes its offset from there.
    if (DatafileEntry* old = Find(name)) {
        if (!RemoveData(old))
            return 0;
    }

    // The entry joins the index only once its data is in the file, so a
    // failed write leaves the index as it was.
    DatafileEntry e;
    // strncpy fills the rest of the field with zeros, so no stray memory ends up in the index
    // record.
    std::strncpy(e.name, name, kDatafileNameLength);
    e.name[kDatafileNameLength] = 0;
    // Data of size zero or less is never compressed, so the compression case below can count on at
    // least one byte.
    e.compression = size < 1 ? 0 : compression;
    e.user1 = user1;
    e.user2 = user2;
    e.unpackedSize = size > 0 ? (uint32_t)size : 0;
    e.offset = m_indexPos;

    // The end of the new data must stay within the range Seek accepts, or the index behind it
    // could not be reached. The sum uses 64 bits so it cannot wrap.
    if (!m_stream || !Seek(m_stream, e.offset) || (uint64_t)m_indexPos + (size > 0 ? size : 0) > 0x7FFFFFFF)
        return ShowFormattedError("Datafile AddData: seek failure\n");

    switch (e.compression) {
    case 0:
        e.storedSize = e.unpackedSize;
        if (size < 0 || (size > 0 && (!data || std::fwrite(data, 1, (size_t)size, m_stream) != (size_t)size)))
            return ShowFormattedError("Datafile AddData: comp none write failure\n");
        break;
    case 1: {
        if (!data)
            return ShowFormattedError("Datafile AddData: comp none write failure\n");
        std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[(size_t)size + 256]);
        if (!temp)
            return ShowFormattedError("Datafile AddData: out of memory on temp alloc.\n");
        size_t packed = LzCompress(static_cast<const uint8_t*>(data), temp.get(), (size_t)size);
        // A result of 0 means there is no packed form to store; the data is written raw and marked
        // as type 0, with equal sizes as EntryIsSound requires.
        if (packed == 0) {
            e.compression = 0;
            e.storedSize = (uint32_t)size;
            if (std::fwrite(data, 1, (size_t)size, m_stream) != (size_t)size)
                return ShowFormattedError("DatafileAddData: write failure\n");
        } else {
            e.storedSize = (uint32_t)packed;
            if (std::fwrite(temp.get(), 1, packed, m_stream) != packed)
                return ShowFormattedError("Datafile AddData: FAST COMPRESSED write failure\n");
        }
        break;
    }
    default:
        return ShowFormattedError("Datafile AddData: unknown compression type %d.\n", e.compression);
    }

    m_entries.push_back(e);
    m_count = (int)m_entries.size();
    m_dirty = 1;
    // The entry was appended at the end, so the order is no longer assured and Find must scan
    // until the index is sorted again.
    m_sorted = 0;
    // The index now belongs behind the new data: an entry of 50 stored bytes at 100 moves it to
    // 150.
    m_indexPos += e.storedSize;
    return (int)e.storedSize;
}

// Adds each matching file under its bare name. Files that cannot be opened or read are skipped,
// and the return value is that of the last AddData call, not a total.
int Datafile::AddFile(const std::string& wildcardPath, int compression)
{
    const std::string dir = wildcardPath.substr(0, FileNameStart(wildcardPath));
    int result = 0;
    plat::FindFile finder;
    plat::FindData fd;
    for (bool ok = finder.FindFirst(wildcardPath, fd); ok; ok = finder.FindNext(fd)) {
        // Directories, empty files and files whose size comes too close to the limit of AddData's
        // int parameter are passed over.
        if (fd.isDirectory || fd.size <= 0 || fd.size > 0x7FFFFF00)
            continue;
        FILE* f = plat::OpenFile(dir + fd.name, "rb");
        if (!f)
            continue;
        const size_t size = (size_t)fd.size;
        std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size + 256]);
        if (!buf) {
            std::fclose(f);
            ShowFormattedError("Datafile AddFile: out of memory on temp alloc\n");
            return result;
        }
        const bool readOk = std::fread(buf.get(), 1, size, f) == size;
        std::fclose(f);
        if (!readOk) {
            ShowFormattedError("Datafile AddFile: read error.\n");
            continue;
        }
        result = AddData(fd.name.c_str(), compression, (int)size, buf.get(), 0, 0);
    }
    return result;
}

// The directory part of entryPath is dropped, since entries are looked up by file name alone.
// Returns the unpacked size, or 0 on failure; an empty entry creates no output file.
int Datafile::ExtractFile(const std::string& entryPath, const std::string& outputPath)
{
    const std::string name = entryPath.substr(FileNameStart(entryPath));
    const DatafileEntry* e = Find(name.c_str());
    if (!e)
        return ShowFormattedError("Datafile ExtractFile: file name not in index\n");
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[(size_t)e->unpackedSize + 256]);
    if (!buf)
        return ShowFormattedError("Datafile ExtractFile: out of memory on temp alloc.\n");
    int size = GetData(e, buf.get());
    // Written beside the output file and renamed over it, so an older output
    // file stays whole until the new one is complete.
    if (size > 0 && !plat::WriteFileAtomic(outputPath, buf.get(), (size_t)size))
        return ShowFormattedError("Datafile ExtractFile: write file failed.\n");
    return size;
}

// Cuts the entry's bytes out of the archive and returns 1, or 0 on failure. The pointer must point
// into m_entries, because its position there gives the index; a copy of an entry is refused.
int Datafile::RemoveData(const DatafileEntry* entry)
{
    if (!entry || !m_stream || m_entries.empty() || entry < m_entries.data() ||
        entry >= m_entries.data() + m_entries.size())
        return 0;
    const size_t index = (size_t)(entry - m_entries.data());
    // Copied because m_entries is replaced below, which would leave the pointer dangling.
    const DatafileEntry gone = *entry;

    // The shortened archive is built whole in a temporary file beside the
    // archive (header, the data without the entry, the new index) and then
    // renamed over it: until the rename, the old archive is untouched.
    // Later entries move down by the removed size.  An index whose entries
    // share bytes with the removed one (only a damaged or foreign file has
    // such) cannot be cut without corrupting them: the archive is left as it
    // is.  Empty entries inside the cut move to its start.
    const uint64_t goneEnd = (uint64_t)gone.offset + gone.storedSize;
    std::vector<DatafileEntry> entries = m_entries;
    entries.erase(entries.begin() + (std::ptrdiff_t)index);
    for (DatafileEntry& e : entries) {
        const uint64_t end = (uint64_t)e.offset + e.storedSize;
        if (e.storedSize > 0 && gone.storedSize > 0 && e.offset < goneEnd && end > gone.offset)
            return ShowFormattedError("Datafile RemoveData: entries overlap.\n");
        // Take A at 8 with 10 bytes, B at 18 with 20, C at 38 with 5 and the index at 43. Removing
        // B moves C to 18 and the index to 23, and an empty entry at 25 would move to 18.
        if (e.offset >= goneEnd)
            e.offset -= gone.storedSize;
        else if (e.offset > gone.offset)
            e.offset = gone.offset;
    }
    const uint32_t newIndexPos = m_indexPos - gone.storedSize;

    std::string tempPath;
    FILE* temp = plat::CreateFileBeside(m_path, &tempPath);
    if (!temp)
        return ShowFormattedError("Datafile RemoveData: couldn't open temp file beside %s\n", m_path.c_str());

    bool readFailed = false;
    // The two copies are the data before and after the cut. In the example, [8, 18) and [38, 43)
    // give 15 bytes behind the 8-byte header, which ends exactly at the new index position, 23.
    bool ok = std::fwrite(kMagic, 1, 4, temp) == 4 && WriteU32(temp, newIndexPos) &&
              CopyRange(m_stream, temp, kHeaderSize, gone.offset, readFailed) &&
              CopyRange(m_stream, temp, (uint64_t)gone.offset + gone.storedSize, m_indexPos, readFailed) &&
              WriteIndex(temp, entries, m_sorted);
    ok = std::fflush(temp) == 0 && ok;
    ok = fsync(fileno(temp)) == 0 && ok;
    ok = std::fclose(temp) == 0 && ok;
    if (!ok) {
        plat::DeleteFile(tempPath);
        if (readFailed)
            return ShowFormattedError("Datafile RemoveData: seek error.\n");
        return ShowFormattedError("Datafile RemoveData: couldn't write temp file. %s\n", tempPath.c_str());
    }

    const std::string hostArchive = plat::WritePath(m_path);
    if (std::rename(tempPath.c_str(), hostArchive.c_str()) != 0) {
        plat::DeleteFile(tempPath);
        return ShowFormattedError("Datafile RemoveData: couldn't rename tempfile. %s\n", tempPath.c_str());
    }
    plat::ClearPathCache();

    // The open stream still refers to the file that was replaced, so it must be reopened or later
    // writes would miss the archive. "r+b" allows updating without emptying the file, as "w+b"
    // would.
    std::fclose(m_stream);
    m_stream = plat::OpenFile(m_path, "r+b");
    if (!m_stream) {
        ReleaseStream();
        return ShowFormattedError("Datafile RemoveData: couldn't reopen Datafile. %s\n", m_path.c_str());
    }
    // The members change only now, so the earlier error returns leave the index in memory matching
    // the old file. m_sorted stays as it is, since taking out one entry does not disturb the order
    // of the rest.
    m_entries = std::move(entries);
    m_count = (int)m_entries.size();
    m_indexPos = newIndexPos;
    m_dirty = 1;
    return 1;
}

// Attaches a fresh buffer with the entry's data to the file. CMemFile does not own an attached
// buffer, so the caller must get it back with Detach and release it with delete[], not free().
int Datafile::ReadToMemFile(const DatafileEntry* entry, CMemFile* file)
{
    if (!entry || !file)
        return 0;
    const size_t size = entry->unpackedSize;
    uint8_t* buf = new (std::nothrow) uint8_t[size + 2];
    if (!buf)
        return 0;
    if (!ReadEntry(entry, buf)) {
        delete[] buf;
        return 0;
    }
    // Two zero bytes follow the data and count towards the file's length: a 100-byte entry gives a
    // file of 102 bytes.
    buf[size] = 0;
    buf[size + 1] = 0;
    file->Attach(buf, size + 2, 0);
    return 1;
}

// Stores the memory file's whole length, whatever its current position. The result is true only if
// at least one byte was stored, so an empty file gives false.
bool Datafile::AddFromMemFile(const char* name, CMemFile* file, int compression, int user1, int user2)
{
    if (!file)
        return false;
    return AddData(name, compression, (int)file->GetLength(), file->GetBuffer(), user1, user2) != 0;
}
