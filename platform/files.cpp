#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"

namespace plat {

namespace {

std::mutex g_cacheMutex;
// Directory (host path) -> its entries.
std::unordered_map<std::string, std::vector<std::string>> g_dirCache;

bool ReadWholeHost(const std::string& host, std::vector<uint8_t>& out);
bool WriteAtomicHost(const std::string& host, const void* data, size_t size);

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Case-insensitive order, ties broken by the bytes themselves.
bool LessNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDirectory(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

// The entry of `dir` that matches `name` case-insensitively, from the cache;
// the listing is read again once when the cached one has no match.
bool FindEntryNoCase(const std::string& dir, const std::string& name, std::string& found)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = g_dirCache.find(dir);
        if (it == g_dirCache.end() || attempt == 1)
            it = g_dirCache.insert_or_assign(dir, ListDirectory(dir)).first;
        for (const std::string& entry : it->second) {
            if (EqualNoCase(entry, name) && PathExists(dir + "/" + entry)) {
                found = entry;
                return true;
            }
        }
    }
    return false;
}

std::string HostDirOf(const std::string& hostPath)
{
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

void ForgetDirectoryOf(const std::string& hostPath)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_dirCache.erase(HostDirOf(hostPath));
}

bool IsWriteMode(const char* mode)
{
    return std::strpbrk(mode, "wa+") != nullptr;
}

bool MakeDirectories(const std::string& hostPath)
{
    if (hostPath.empty())
        return false;
    struct stat st;
    if (::stat(hostPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = hostPath.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(hostPath.substr(0, slash)))
        return false;
    if (::mkdir(hostPath.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    ForgetDirectoryOf(hostPath);
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Case-insensitive resolution of a game path, whatever the layers.
std::string ResolveHost(std::string_view gamePath)
{
    // Texts from the game are Windows-1252; host paths (already UTF-8) pass as they are.
    std::string path = IsValidUtf8(gamePath) ? std::string(gamePath) : Cp1252ToUtf8(gamePath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty())
        return path;

    const bool absolute = path[0] == '/';
    const bool trailingSlash = path.back() == '/';
    std::string out;        // the host path resolved so far
    bool exists = true;     // whether `out` names an existing directory
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty())
            continue;   // leading or repeated separators
        std::string chosen = component;
        if (exists && component != "." && component != "..") {
            const std::string dir = out.empty() ? (absolute ? "/" : ".") : out;
            const std::string exact = out.empty() ? (absolute ? "/" : "") + component : out + "/" + component;
            if (!PathExists(exact)) {
                std::string found;
                if (FindEntryNoCase(dir, component, found))
                    chosen = found;
                else
                    exists = false;   // what follows is created as the game names it
            }
        }
        out = out.empty() ? (absolute ? "/" : "") + chosen : out + "/" + chosen;
    }
    if (out.empty())
        out.push_back(absolute ? '/' : '.');
    if (trailingSlash && out.back() != '/')
        out += '/';
    return out;
}


// ---- the two layers of the data directory -------------------------------------------------

std::mutex g_layerMutex;

// A game path as its components: Windows-1252 made UTF-8, '\\' and '/' both
// separators, empty components and "." left out; ".." kept.
struct Components {
    bool absolute = false;
    std::vector<std::string> names;
};

Components Split(std::string_view gamePath)
{
    const std::string path = IsValidUtf8(gamePath) ? std::string(gamePath) : Cp1252ToUtf8(gamePath);
    Components c;
    c.absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find_first_of("/\\", pos);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(pos, end - pos);
        if (!name.empty() && name != ".")
            c.names.push_back(std::move(name));
        pos = end + 1;
    }
    return c;
}

std::string Join(const Components& c, size_t from = 0)
{
    std::string out = c.absolute && from == 0 ? "/" : "";
    for (size_t i = from; i < c.names.size(); ++i) {
        if (i > from)
            out += '/';
        out += c.names[i];
    }
    return out;
}

// Whether `path` is `root` or lies inside it, folder by folder (names
// compared as the game compares them, without regard to case).
bool Inside(const Components& path, const Components& root)
{
    if (root.names.empty() || path.absolute != root.absolute || path.names.size() < root.names.size())
        return false;
    for (size_t i = 0; i < root.names.size(); ++i)
        if (!EqualNoCase(path.names[i], root.names[i]))
            return false;
    return true;
}

struct Layers {
    Components dataSet;        // as game paths name it
    std::string dataSetHost;   // the same resolved on the host, no trailing '/'
    Components player;         // the player's folder, same form
};
Layers g_layers;

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Whether the host path `path` is `root` or lies inside it.
bool InsideHost(const std::string& path, const std::string& root)
{
    return !root.empty() && path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// Where a game path lies in each layer; `layered` false for a path outside
// the layered data directory (or no layering at all).  `refused` for a path
// that names the data directory (either layer) and then climbs with "..":
// it names no file, and every function fails on it.
struct Place {
    bool layered = false;
    bool refused = false;
    std::string inPlayer;    // the path in the player's folder, as the game spells it
    std::string inDataSet;   // the path in the data set
};

Place PlaceOf(std::string_view gamePath)
{
    Place place;
    const Components given = Split(gamePath);
    std::lock_guard<std::mutex> lock(g_layerMutex);
    if (g_layers.dataSet.names.empty())
        return place;
    // ".." outside the layers takes back the folder before it; inside
    // them it would leave the folder the game named.
    Components path;
    path.absolute = given.absolute;
    for (const std::string& name : given.names) {
        if (name != "..") {
            path.names.push_back(name);
        } else if (Inside(path, g_layers.dataSet) || Inside(path, g_layers.player)) {
            place.refused = true;
            return place;
        } else if (!path.names.empty() && path.names.back() != "..") {
            path.names.pop_back();
        } else {
            path.names.push_back(name);
        }
    }
    if (Inside(path, g_layers.player) || !Inside(path, g_layers.dataSet))
        return place;
    place.layered = true;
    place.inDataSet = Join(path);
    const std::string rest = Join(path, g_layers.dataSet.names.size());
    place.inPlayer = Join(g_layers.player) + (rest.empty() ? "" : "/" + rest);
    return place;
}

bool IsDirectoryHost(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlayerFolderExists()
{
    std::string player;
    {
        std::lock_guard<std::mutex> lock(g_layerMutex);
        player = Join(g_layers.player);
    }
    return IsDirectoryHost(player);
}

// The player's copy of a layered path on the host, spelled as the data set
// spells the folders and files both hold (new ones as the game names them).
std::string PlayerHost(const Place& place)
{
    const std::string stock = ResolveHost(place.inDataSet);
    std::string mine = place.inPlayer;
    {
        std::lock_guard<std::mutex> lock(g_layerMutex);
        if (InsideHost(stock, g_layers.dataSetHost))
            mine = Join(g_layers.player) + stock.substr(g_layers.dataSetHost.size());
    }
    return ResolveHost(mine);
}

// The player's copy of a layered path when it exists, else "".
std::string PlayerCopy(const Place& place)
{
    if (!PlayerFolderExists())
        return {};
    const std::string mine = ResolveHost(place.inPlayer);
    return PathExists(mine) ? mine : std::string();
}

std::string ReadHost(std::string_view gamePath)
{
    const Place place = PlaceOf(gamePath);
    if (place.refused)
        return {};
    if (!place.layered)
        return ResolveHost(gamePath);
    std::string mine = PlayerCopy(place);
    if (!mine.empty())
        return mine;
    const std::string stock = ResolveHost(place.inDataSet);
    if (PathExists(stock))
        return stock;
    return PlayerHost(place);
}

// Where a change to the path is made; with `makeFolder` the player's folder
// gets the file's folder when the data set has it.
std::string WriteHost(const Place& place, std::string_view gamePath, bool makeFolder)
{
    if (place.refused)
        return {};
    if (!place.layered)
        return ResolveHost(gamePath);
    const std::string mine = PlayerHost(place);
    if (makeFolder) {
        const std::string folder = HostDirOf(mine);
        if (!IsDirectoryHost(folder) && IsDirectoryHost(HostDirOf(ResolveHost(place.inDataSet))))
            MakeDirectories(folder);
    }
    return mine;
}

}  // namespace

std::string ResolvePath(std::string_view gamePath) { return ReadHost(gamePath); }

std::string WritePath(std::string_view gamePath) { return WriteHost(PlaceOf(gamePath), gamePath, false); }

void ClearPathCache()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_dirCache.clear();
}

FILE* OpenFile(std::string_view gamePath, const char* mode)
{
    if (!IsWriteMode(mode))
        return std::fopen(ReadHost(gamePath).c_str(), mode);
    const Place place = PlaceOf(gamePath);
    const std::string host = WriteHost(place, gamePath, true);
    // Updating or adding to the data set's file changes the player's copy
    // of it, made first.
    if (place.layered && mode[0] != 'w' && !PathExists(host)) {
        std::vector<uint8_t> bytes;
        const std::string stock = ResolveHost(place.inDataSet);
        if (PathExists(stock) && (!ReadWholeHost(stock, bytes) || !WriteAtomicHost(host, bytes.data(), bytes.size())))
            return nullptr;
    }
    FILE* f = std::fopen(host.c_str(), mode);
    if (f && IsWriteMode(mode))
        ForgetDirectoryOf(host);
    return f;
}

bool FileExists(std::string_view gamePath)
{
    struct stat st;
    return ::stat(ResolvePath(gamePath).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view gamePath)
{
    struct stat st;
    return ::stat(ResolvePath(gamePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(std::string_view gamePath)
{
    struct stat st;
    if (::stat(ResolvePath(gamePath).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFile(std::string_view gamePath, std::vector<uint8_t>& out)
{
    return ReadWholeHost(ReadHost(gamePath), out);
}

namespace {

bool ReadWholeHost(const std::string& host, std::vector<uint8_t>& out)
{
    out.clear();
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return true;
}

}  // namespace

namespace {

std::mutex g_redirectMutex;
std::string g_redirectDevice;
int g_besideError = 0;

// A new file of a unique name beside the host path `host`; its descriptor,
// or -1 with errno set.  Under a test redirect the descriptor writes into
// the device, or the file cannot be made at all.
int MakeFileBeside(const std::string& host, std::string* temp)
{
    if (host.empty()) {
        errno = EINVAL;   // a path that names no file
        return -1;
    }
    std::string device;
    int fail = 0;
    {
        std::lock_guard<std::mutex> lock(g_redirectMutex);
        device = g_redirectDevice;
        fail = g_besideError;
    }
    if (fail) {
        errno = fail;
        return -1;
    }
    *temp = host + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp->data());
    if (fd < 0)
        return -1;
    if (!device.empty()) {
        const int dev = ::open(device.c_str(), O_RDWR);
        if (dev < 0 || ::dup2(dev, fd) < 0) {
            const int error = errno;
            if (dev >= 0)
                ::close(dev);
            ::close(fd);
            ::unlink(temp->c_str());
            errno = error;
            return -1;
        }
        ::close(dev);
    }
    ForgetDirectoryOf(host);
    return fd;
}

// The mode a new version of the host file takes: the old file's, 0644 for
// a new one.  0 with errno set for a read-only file the game may not
// replace (and, unless `directoryToo`, for a directory).
mode_t ModeForNewVersion(const std::string& host, bool directoryToo)
{
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return 0644;
    if (S_ISDIR(st.st_mode) && !directoryToo) {
        errno = EISDIR;
        return 0;
    }
    if (!S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return 0;
    }
    return S_ISDIR(st.st_mode) ? 0644 : st.st_mode & 07777;
}

// Writes the bytes into a new file beside `host`, with `mode`, synced and
// closed; its host path, or "" with errno set (nothing left behind).
std::string WriteBesideHost(const std::string& host, mode_t mode, const void* data, size_t size)
{
    std::string temp;
    const int fd = MakeFileBeside(host, &temp);
    if (fd < 0)
        return {};
    int error = 0;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    while (!error && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    if (!error && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        ForgetDirectoryOf(host);
        errno = error;
        return {};
    }
    return temp;
}

}  // namespace

void RedirectFilesBesideForTests(const char* device)
{
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    g_redirectDevice = device ? device : "";
}

void FailFilesBesideForTests(int error)
{
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    g_besideError = error;
}

std::string WriteProblem(std::string_view gamePath)
{
    const std::string host = WritePath(gamePath);
    std::string temp;
    const int fd = MakeFileBeside(host, &temp);
    if (fd < 0) return std::strerror(errno);
    int problem = 0;
    if (::write(fd, "x", 1) != 1 || ::fsync(fd) != 0) problem = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    ForgetDirectoryOf(host);
    return problem ? std::strerror(problem) : std::string();
}

FILE* CreateFileBeside(std::string_view gamePath, std::string* hostPath)
{
    const std::string host = WriteHost(PlaceOf(gamePath), gamePath, true);
    struct stat st;
    mode_t mode = 0644;
    if (::stat(host.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    std::string temp;
    const int fd = MakeFileBeside(host, &temp);
    if (fd < 0)
        return nullptr;
    // fchmod fails on a device standing in for the file: the mode then stays.
    (void)::fchmod(fd, mode);
    FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        ForgetDirectoryOf(host);
        return nullptr;
    }
    if (hostPath)
        *hostPath = temp;
    return f;
}

bool WriteFileAtomic(std::string_view gamePath, const void* data, size_t size)
{
    return WriteAtomicHost(WriteHost(PlaceOf(gamePath), gamePath, true), data, size);
}

namespace {

bool WriteAtomicHost(const std::string& host, const void* data, size_t size)
{
    const mode_t mode = ModeForNewVersion(host, false);
    if (mode == 0)
        return false;   // a directory, or a read-only file the game may not replace
    const std::string temp = WriteBesideHost(host, mode, data, size);
    if (temp.empty())
        return false;
    const bool ok = ::rename(temp.c_str(), host.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    ForgetDirectoryOf(host);
    return ok;
}

// A name beside `host` no file has yet ("" when none can be had).
std::string FreeNameBeside(const std::string& host)
{
    std::string name = host + ".oldXXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    ::close(fd);
    ::unlink(name.c_str());
    return name;
}

}  // namespace

bool WriteFilesAtomic(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::string* why)
{
    struct Step {
        std::string host, temp, old;
        bool placed = false;
    };
    std::vector<Step> steps(files.size());
    int error = 0;
    // Every new version whole and synced beside its target first.
    for (size_t i = 0; i < files.size() && !error; ++i) {
        Step& s = steps[i];
        s.host = WriteHost(PlaceOf(files[i].first), files[i].first, true);
        errno = EINVAL;   // a path that names no file
        const mode_t mode = s.host.empty() ? 0 : ModeForNewVersion(s.host, true);
        if (mode != 0)
            s.temp = WriteBesideHost(s.host, mode, files[i].second.data(), files[i].second.size());
        if (s.temp.empty())
            error = errno ? errno : EIO;
    }
    // Then each renamed over its target, the old file kept under another
    // name (a second link to it, so that the target never goes missing)
    // until all are in place.
    size_t placed = 0;
    for (; placed < steps.size() && !error; ++placed) {
        Step& s = steps[placed];
        struct stat st;
        if (::lstat(s.host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            error = EISDIR;   // a folder (or no plain file) stands where the file goes
            break;
        }
        if (PathExists(s.host)) {
            s.old = FreeNameBeside(s.host);
            if (s.old.empty() || (::link(s.host.c_str(), s.old.c_str()) != 0 && ::rename(s.host.c_str(), s.old.c_str()) != 0)) {
                error = errno ? errno : EIO;
                s.old.clear();
                break;
            }
        }
        if (::rename(s.temp.c_str(), s.host.c_str()) != 0) {
            error = errno;
            break;
        }
        s.placed = true;
    }
    for (Step& s : steps) {
        if (error) {
            // Every target back as it was.
            if (!s.old.empty())
                ::rename(s.old.c_str(), s.host.c_str());
            else if (s.placed)
                ::unlink(s.host.c_str());
            if (!s.placed && !s.temp.empty())
                ::unlink(s.temp.c_str());
        } else if (!s.old.empty()) {
            ::unlink(s.old.c_str());
        }
        if (!s.host.empty())
            ForgetDirectoryOf(s.host);
    }
    if (error && why)
        *why = std::strerror(error);
    return !error;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists)
{
    if (failIfExists && FileExists(to))
        return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(from, bytes))
        return false;
    return WriteFileAtomic(to, bytes.data(), bytes.size());
}

namespace {

// The host file a rename, delete or attribute change acts on: inside a
// layered data directory only the player's copy ("" when there is none).
std::string ChangedHost(std::string_view gamePath)
{
    const Place place = PlaceOf(gamePath);
    if (place.refused)
        return {};
    return place.layered ? PlayerCopy(place) : ResolveHost(gamePath);
}

}  // namespace

bool DeleteFile(std::string_view gamePath)
{
    const std::string host = ChangedHost(gamePath);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (!(st.st_mode & S_IWUSR))
        return false;   // read-only files are not deleted
    const bool ok = ::unlink(host.c_str()) == 0;
    ForgetDirectoryOf(host);
    return ok;
}

bool RenameFile(std::string_view from, std::string_view to)
{
    const std::string src = ChangedHost(from);
    const std::string dst = WriteHost(PlaceOf(to), to, true);
    if (src.empty() || !PathExists(src) || (PathExists(ReadHost(to)) && src != dst))
        return false;   // never replaces an existing file
    const bool ok = ::rename(src.c_str(), dst.c_str()) == 0;
    ForgetDirectoryOf(src);
    ForgetDirectoryOf(dst);
    return ok;
}

bool ReplaceFile(std::string_view from, std::string_view to)
{
    const std::string src = ChangedHost(from);
    const std::string dst = WriteHost(PlaceOf(to), to, true);
    const bool ok = !src.empty() && PathExists(src) && ::rename(src.c_str(), dst.c_str()) == 0;
    ForgetDirectoryOf(src);
    ForgetDirectoryOf(dst);
    return ok;
}

bool CreateDirectory(std::string_view gamePath)
{
    std::string host = WriteHost(PlaceOf(gamePath), gamePath, false);
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    return MakeDirectories(host);
}

bool SetReadOnly(std::string_view gamePath, bool readOnly)
{
    const std::string host = ChangedHost(gamePath);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(host.c_str(), mode) == 0;
}

bool IsReadOnly(std::string_view gamePath)
{
    struct stat st;
    return ::stat(ResolvePath(gamePath).c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // Iterative match with backtracking to the last '*'.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool FindFile::FindFirst(std::string_view pattern, FindData& data)
{
    m_matches.clear();
    m_next = 0;
    std::string pat(pattern);
    std::replace(pat.begin(), pat.end(), '\\', '/');
    const size_t slash = pat.rfind('/');
    std::string dirPart = slash == std::string::npos ? std::string() : pat.substr(0, slash);
    std::string namePattern = slash == std::string::npos ? pat : pat.substr(slash + 1);
    if (namePattern == "*.*")
        namePattern = "*";   // matches names without an extension too
    // The folders listed: in a layered data directory the player's first,
    // whose names hide the same names of the data set.
    std::vector<std::string> hostDirs;
    if (slash == std::string::npos) {
        hostDirs.push_back(".");
    } else if (dirPart.empty()) {
        hostDirs.push_back("/");
    } else {
        const Place place = PlaceOf(dirPart);
        if (place.refused)
            return false;   // a folder no game path may name
        if (place.layered) {
            if (const std::string mine = PlayerCopy(place); !mine.empty())
                hostDirs.push_back(mine);
            hostDirs.push_back(ResolveHost(place.inDataSet));
        } else {
            hostDirs.push_back(ResolveHost(dirPart));
        }
    }

    for (const std::string& hostDir : hostDirs) {
        const size_t before = m_matches.size();
        for (const std::string& entry : ListDirectory(hostDir)) {
            if (!WildcardMatch(namePattern, entry))
                continue;
            bool hidden = false;
            for (size_t i = 0; i < before && !hidden; ++i)
                hidden = EqualNoCase(m_matches[i].name, entry);
            struct stat st;
            if (hidden || ::stat((hostDir + "/" + entry).c_str(), &st) != 0)
                continue;
            FindData fd;
            fd.name = entry;
            fd.isDirectory = S_ISDIR(st.st_mode);
            fd.size = fd.isDirectory ? 0 : static_cast<int64_t>(st.st_size);
            m_matches.push_back(std::move(fd));
        }
    }
    if (hostDirs.size() > 1)
        std::stable_sort(m_matches.begin(), m_matches.end(),
                         [](const FindData& a, const FindData& b) { return LessNoCase(a.name, b.name); });
    return FindNext(data);
}

bool FindFile::FindNext(FindData& data)
{
    if (m_next >= m_matches.size())
        return false;
    data = m_matches[m_next++];
    return true;
}

std::string ProgramDirectory()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        char cwd[4096];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
    }
    buf[n] = '\0';
    std::string path(buf);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

namespace {

// `override` when set, else $<xdgVariable>/grimvast, else ~/<homeTail>/grimvast.
std::string UserFolder(const char* override, const char* xdgVariable, const char* homeTail)
{
    std::string dir;
    if (const char* over = std::getenv(override); over && *over) {
        dir = over;
    } else if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) {
        dir = WithoutTrailingSlash(xdg) + "/grimvast";
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        dir = std::string(home) + "/" + homeTail + "/grimvast";
    }
    return WithoutTrailingSlash(dir);
}

}  // namespace

std::string ConfigDirectoryPath() { return UserFolder("GRIMVAST_CONFIG_DIR", "XDG_CONFIG_HOME", ".config"); }

std::string ConfigDirectory()
{
    std::string dir = ConfigDirectoryPath();
    MakeDirectories(dir);
    return dir;
}

std::string PlayerDirectory() { return UserFolder("GRIMVAST_PLAYER_DIR", "XDG_DATA_HOME", ".local/share"); }

namespace {

// A folder as the layers keep it: ".." taking back the folder before it.
Components LayerFolder(const std::string& folder)
{
    Components given = Split(folder), out;
    out.absolute = given.absolute;
    for (std::string& name : given.names) {
        if (name == ".." && !out.names.empty() && out.names.back() != "..")
            out.names.pop_back();
        else
            out.names.push_back(std::move(name));
    }
    return out;
}

bool SameFolder(const Components& a, const Components& b)
{
    return Inside(a, b) && a.names.size() == b.names.size();
}

}  // namespace

void SetPlayerLayer(const std::string& dataSet, const std::string& player)
{
    const Components lower = dataSet.empty() ? Components{} : LayerFolder(dataSet);
    const Components upper = LayerFolder(player);
    const bool none = lower.names.empty() || upper.names.empty() || SameFolder(lower, upper);
    const std::string lowerHost = none ? std::string() : WithoutTrailingSlash(ResolveHost(Join(lower)));
    std::lock_guard<std::mutex> lock(g_layerMutex);
    g_layers.dataSet = none ? Components{} : lower;
    g_layers.dataSetHost = lowerHost;
    g_layers.player = none ? Components{} : upper;
}

std::string LayerDataSet()
{
    std::lock_guard<std::mutex> lock(g_layerMutex);
    return Join(g_layers.dataSet);
}

std::string LayerPlayerFolder()
{
    std::lock_guard<std::mutex> lock(g_layerMutex);
    return Join(g_layers.player);
}

std::string TempDirectory()
{
    std::string base;
    if (const char* t = std::getenv("TMPDIR"); t && *t)
        base = t;
    else
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string dir = base + "/grimvast-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        // Someone else's directory (or none): use one inside the config directory.
        dir = ConfigDirectory() + "/tmp";
        MakeDirectories(dir);
    }
    return dir + "/";
}

namespace {

constexpr const char* kInstancePrefix = "instance-";

// Removes a folder of plain files (an instance folder holds no others).
void RemoveFlatFolder(const std::string& folder)
{
    for (const std::string& name : ListDirectory(folder))
        ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
    ForgetDirectoryOf(folder);
}

}  // namespace

std::string InstanceTempDirectory()
{
    const std::string base = TempDirectory();
    const std::string mine = base + kInstancePrefix + std::to_string(::getpid());
    if (IsDirectoryHost(mine))
        return mine + "/";
    // Folders left by processes that are gone (a crash, a kill) go first.
    for (const std::string& name : ListDirectory(WithoutTrailingSlash(base))) {
        if (name.rfind(kInstancePrefix, 0) != 0)
            continue;
        const std::string digits = name.substr(std::strlen(kInstancePrefix));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            RemoveFlatFolder(base + name);
    }
    ::mkdir(mine.c_str(), 0700);
    ForgetDirectoryOf(mine);
    return mine + "/";
}

void RemoveInstanceTempDirectory()
{
    const std::string mine = TempDirectory() + kInstancePrefix + std::to_string(::getpid());
    if (IsDirectoryHost(mine))
        RemoveFlatFolder(mine);
}

}  // namespace plat
