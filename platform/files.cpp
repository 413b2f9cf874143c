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

}  // namespace

std::string ResolvePath(std::string_view gamePath)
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

void ClearPathCache()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_dirCache.clear();
}

FILE* OpenFile(std::string_view gamePath, const char* mode)
{
    const std::string host = ResolvePath(gamePath);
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
    out.clear();
    const std::string host = ResolvePath(gamePath);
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
    const std::string host = ResolvePath(gamePath);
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
    const std::string host = ResolvePath(gamePath);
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

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists)
{
    if (failIfExists && FileExists(to))
        return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(from, bytes))
        return false;
    return WriteFileAtomic(to, bytes.data(), bytes.size());
}

bool DeleteFile(std::string_view gamePath)
{
    const std::string host = ResolvePath(gamePath);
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
    const std::string src = ResolvePath(from);
    const std::string dst = ResolvePath(to);
    if (!PathExists(src) || (PathExists(dst) && src != dst))
        return false;   // never replaces an existing file
    const bool ok = ::rename(src.c_str(), dst.c_str()) == 0;
    ForgetDirectoryOf(src);
    ForgetDirectoryOf(dst);
    return ok;
}

bool ReplaceFile(std::string_view from, std::string_view to)
{
    const std::string src = ResolvePath(from);
    const std::string dst = ResolvePath(to);
    const bool ok = PathExists(src) && ::rename(src.c_str(), dst.c_str()) == 0;
    ForgetDirectoryOf(src);
    ForgetDirectoryOf(dst);
    return ok;
}

bool CreateDirectory(std::string_view gamePath)
{
    std::string host = ResolvePath(gamePath);
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    return MakeDirectories(host);
}

bool SetReadOnly(std::string_view gamePath, bool readOnly)
{
    const std::string host = ResolvePath(gamePath);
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
    std::string hostDir;
    if (slash == std::string::npos)
        hostDir = ".";
    else if (dirPart.empty())
        hostDir = "/";
    else
        hostDir = ResolvePath(dirPart);

    for (const std::string& entry : ListDirectory(hostDir)) {
        if (!WildcardMatch(namePattern, entry))
            continue;
        struct stat st;
        if (::stat((hostDir + "/" + entry).c_str(), &st) != 0)
            continue;
        FindData fd;
        fd.name = entry;
        fd.isDirectory = S_ISDIR(st.st_mode);
        fd.size = fd.isDirectory ? 0 : static_cast<int64_t>(st.st_size);
        m_matches.push_back(std::move(fd));
    }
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

std::string ConfigDirectory()
{
    std::string dir;
    if (const char* over = std::getenv("GRIMVAST_CONFIG_DIR"); over && *over) {
        dir = over;
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        dir = std::string(xdg) + "/grimvast";
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        dir = std::string(home) + "/.config/grimvast";
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    MakeDirectories(dir);
    return dir;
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
