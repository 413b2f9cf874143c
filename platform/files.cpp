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
struct Layers {
    std::string dataSet;       // as game paths name it: '/' separators, no trailing one
    std::string dataSetHost;   // the same resolved on the host
    std::string player;        // the player's folder, same form
};
Layers g_layers;

// '\' made '/', runs of separators made one, Windows-1252 made UTF-8.
std::string Normalise(std::string_view gamePath)
{
    std::string path = IsValidUtf8(gamePath) ? std::string(gamePath) : Cp1252ToUtf8(gamePath);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out.push_back(c);
    return out;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool Inside(const std::string& path, const std::string& root)
{
    return !root.empty() && path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// Where a game path lies in each layer; `layered` false for a path outside
// the layered data directory (or no layering at all).
struct Place {
    bool layered = false;
    std::string inPlayer;    // the path in the player's folder, as the game spells it
    std::string inDataSet;   // the path in the data set
};

Place PlaceOf(std::string_view gamePath)
{
    Place place;
    const std::string path = Normalise(gamePath);
    std::lock_guard<std::mutex> lock(g_layerMutex);
    if (g_layers.dataSet.empty() || Inside(path, g_layers.player) || !Inside(path, g_layers.dataSet))
        return place;
    place.layered = true;
    place.inDataSet = path;
    place.inPlayer = g_layers.player + path.substr(g_layers.dataSet.size());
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
        player = g_layers.player;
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
        if (Inside(stock, g_layers.dataSetHost))
            mine = g_layers.player + stock.substr(g_layers.dataSetHost.size());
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

// A new file of a unique name beside the host path `host`; its descriptor,
// or -1.  Under a test redirect the descriptor writes into the device.
int MakeFileBeside(const std::string& host, std::string* temp)
{
    *temp = host + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp->data());
    if (fd < 0)
        return -1;
    std::string device;
    {
        std::lock_guard<std::mutex> lock(g_redirectMutex);
        device = g_redirectDevice;
    }
    if (!device.empty()) {
        const int dev = ::open(device.c_str(), O_RDWR);
        if (dev < 0 || ::dup2(dev, fd) < 0) {
            if (dev >= 0)
                ::close(dev);
            ::close(fd);
            ::unlink(temp->c_str());
            return -1;
        }
        ::close(dev);
    }
    ForgetDirectoryOf(host);
    return fd;
}

}  // namespace

void RedirectFilesBesideForTests(const char* device)
{
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    g_redirectDevice = device ? device : "";
}

std::string WriteProblem(std::string_view gamePath)
{
    const std::string host = ResolvePath(gamePath);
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
    struct stat st;
    mode_t mode = 0644;
    if (::stat(host.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))
            return false;   // a directory, or a read-only file the game may not replace
        mode = st.st_mode & 07777;
    }
    std::string temp;
    const int fd = MakeFileBeside(host, &temp);
    if (fd < 0)
        return false;
    bool ok = true;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), host.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    ForgetDirectoryOf(host);
    return ok;
}

}  // namespace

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

void SetPlayerLayer(const std::string& dataSet, const std::string& player)
{
    const std::string lower = dataSet.empty() ? std::string() : WithoutTrailingSlash(Normalise(dataSet));
    const std::string upper = WithoutTrailingSlash(Normalise(player));
    const bool none = lower.empty() || upper.empty() || lower == upper;
    const std::string lowerHost = none ? std::string() : WithoutTrailingSlash(ResolveHost(lower));
    std::lock_guard<std::mutex> lock(g_layerMutex);
    g_layers.dataSet = none ? std::string() : lower;
    g_layers.dataSetHost = lowerHost;
    g_layers.player = none ? std::string() : upper;
}

std::string LayerDataSet()
{
    std::lock_guard<std::mutex> lock(g_layerMutex);
    return g_layers.dataSet;
}

std::string LayerPlayerFolder()
{
    std::lock_guard<std::mutex> lock(g_layerMutex);
    return g_layers.player;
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

}  // namespace plat
