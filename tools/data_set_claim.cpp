#include "tools/data_set_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "shell/player_files.h"

namespace datagen {
namespace {

namespace fs = std::filesystem;

// The claimed data set and the player's folder, absolute ("" when none).
struct Claim {
    fs::path root;
    fs::path player;
};
Claim g_claim;

fs::path Absolute(const std::string& folder)
{
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::error_code ec;
    const fs::path abs = fs::absolute(trimmed, ec);
    return (ec ? fs::path(trimmed) : abs).lexically_normal();
}

bool HashOf(const fs::path& file, uint64_t& hash)
{
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(file.string(), bytes)) return false;
    hash = StockFileHash(bytes.data(), bytes.size());
    return true;
}

std::string ReadText(const fs::path& file)
{
    std::vector<uint8_t> bytes;
    return plat::ReadWholeFile(file.string(), bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
}

// The lines of a run's record that read as stock list lines (path -> hash,
// the last line of a path counting); a line cut off by a run that died is
// passed over.
std::map<std::string, uint64_t> ReadRecord(const fs::path& file)
{
    std::map<std::string, uint64_t> noted;
    std::istringstream in(ReadText(file));
    std::string line;
    std::getline(in, line);   // the header
    while (std::getline(in, line)) {
        std::map<std::string, uint64_t> one;
        if (ParseStockList(std::string(kStockListHeader) + "\n" + line + "\n", one))
            for (const auto& [path, hash] : one) noted[path] = hash;
    }
    return noted;
}

// Whether the player's folder is the data set itself or lies in one of its
// player-file folders (so that nothing can be moved out of them into it).
bool PlayerFolderIsDataSet(const fs::path& root, const fs::path& player)
{
    std::error_code ec;
    const std::string inside = player.lexically_relative(root).generic_string();
    return player.empty() || player == root || fs::equivalent(root, player, ec) ||
           (!inside.empty() && inside.rfind("..", 0) != 0 && IsInPlayerFileFolder(inside + "/x"));
}

std::string SystemError(const std::error_code& ec) { return ec.message(); }

// "<name> (earlier).<ext>" for n 1, "<name> (earlier n).<ext>" above.
std::string EarlierName(const std::string& relative, int n)
{
    const size_t slash = relative.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = relative.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) dot = relative.size();
    const std::string mark = n == 1 ? " (earlier)" : " (earlier " + std::to_string(n) + ")";
    return relative.substr(0, dot) + mark + relative.substr(dot);
}

// Writes `bytes` into a new file `to` (never over an existing one: EEXIST
// then), synced, with the mode and times of `like`.  "" when written, else
// the reason; a file begun is removed again.
std::string WriteNewFile(const fs::path& to, const std::vector<uint8_t>& bytes, const struct stat& like, int& error)
{
    error = 0;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, like.st_mode & 0777);
    if (fd < 0) {
        error = errno;
        return std::strerror(error);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const struct timespec times[2] = {like.st_atim, like.st_mtim};
    bool ok = done == bytes.size();
    if (!ok) error = errno ? errno : ENOSPC;
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    ::futimens(fd, times);
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok) return std::string();
    ::unlink(to.c_str());
    return std::strerror(error);
}

// Moves the set-aside file `from` to `relative` in the player's folder, or
// beside a different file there under an earlier-name.  `placed` gets the
// path it now has there ("" when the player's folder held the same bytes
// already).  "" when done, else why not.
std::string MoveToPlayerFolder(const fs::path& from, const fs::path& player, const std::string& relative,
                               std::string& placed)
{
    std::vector<uint8_t> bytes;
    struct stat like {};
    if (::stat(from.c_str(), &like) != 0 || !plat::ReadWholeFile(from.string(), bytes))
        return "it cannot be read";
    for (int n = 0; n < 100; ++n) {
        const std::string candidate = n == 0 ? relative : EarlierName(relative, n);
        const fs::path to = player / candidate;
        std::error_code ec;
        if (fs::exists(to, ec) || fs::is_symlink(to, ec)) {
            std::vector<uint8_t> there;
            if (fs::is_regular_file(to, ec) && plat::ReadWholeFile(to.string(), there) && there == bytes) {
                placed.clear();
                fs::remove(from, ec);
                return ec ? SystemError(ec) : std::string();
            }
            continue;
        }
        fs::create_directories(to.parent_path(), ec);
        if (ec) return SystemError(ec);
        int error = 0;
        const std::string problem = WriteNewFile(to, bytes, like, error);
        if (error == EEXIST) continue;
        if (!problem.empty()) return problem;
        fs::remove(from, ec);
        if (ec) return SystemError(ec);
        placed = candidate;
        return std::string();
    }
    return "every name it could take is in use";
}

// Removes the empty folders under `folder`, and it too when empty.
void RemoveEmptyFolders(const fs::path& folder)
{
    std::error_code ec, kind;
    std::vector<fs::path> folders;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(kind)) folders.push_back(it->path());
    // Inner folders first; one that is not empty stays.
    std::sort(folders.rbegin(), folders.rend());
    for (const fs::path& f : folders) fs::remove(f, ec);
    fs::remove(folder, ec);
}

}  // namespace

bool ClaimDataSet(const std::string& dataSet, const std::string& playerFolder)
{
    g_claim = Claim{};
    const fs::path root = Absolute(dataSet);
    const fs::path player = playerFolder.empty() ? fs::path() : Absolute(playerFolder);
    std::set<std::pair<std::string, uint64_t>> own;
    {
        std::map<std::string, uint64_t> list;
        if (ParseStockList(ReadText(root / kStockListName), list))
            for (const auto& entry : list) own.insert(entry);
        for (const auto& entry : ReadRecord(root / kRunRecordName)) own.insert(entry);
    }
    std::vector<std::string> stock, others;
    for (const std::string& relative : PlayerFileFolderContents(root.string())) {
        uint64_t hash = 0;
        const bool known = HashOf(root / relative, hash) && own.count({relative, hash}) > 0;
        (known ? stock : others).push_back(relative);
    }
    std::error_code ec;
    const fs::path aside = root / kSetAsideFolder;
    if ((!others.empty() || fs::exists(aside, ec)) && PlayerFolderIsDataSet(root, player)) {
        std::fprintf(stderr,
                     "gvdatagen: %s holds files it did not write (%s%s), which would go to the player's folder, "
                     "but that is the data set or lies in these folders of it: nothing was changed; set "
                     "GRIMVAST_PLAYER_DIR to a folder of its own\n",
                     root.c_str(), others.empty() ? kSetAsideFolder : others.front().c_str(),
                     others.size() > 1 ? " and more" : "");
        return false;
    }
    if (!others.empty()) {
        // A folder of this run's own under "set-aside": one a run that did
        // not finish left there keeps its files.
        fs::path batch;
        for (int n = 1; batch.empty(); ++n)
            if (!fs::exists(aside / std::to_string(n), ec)) batch = aside / std::to_string(n);
        for (const std::string& relative : others) {
            const fs::path to = batch / relative;
            fs::create_directories(to.parent_path(), ec);
            if (!ec) fs::rename(root / relative, to, ec);
            if (ec) {
                std::fprintf(stderr,
                             "gvdatagen: %s is not the generator's and cannot be set aside (%s): nothing was "
                             "written; move it out of the data set and build again\n",
                             (root / relative).c_str(), SystemError(ec).c_str());
                return false;
            }
        }
    }
    for (const std::string& relative : stock) {
        fs::remove(root / relative, ec);
        if (ec) {
            std::fprintf(stderr, "gvdatagen: the earlier stock file %s cannot be replaced (%s): nothing was written\n",
                         (root / relative).c_str(), SystemError(ec).c_str());
            return false;
        }
    }
    const std::string header = std::string(kStockListHeader) + "\n";
    fs::remove(root / kStockListName, ec);
    if (!ec) fs::create_directories(root, ec);
    if (ec || !plat::WriteFileAtomic((root / kRunRecordName).string(), header.data(), header.size())) {
        std::fprintf(stderr, "gvdatagen: cannot start the list of the files written in %s: nothing was written\n",
                     root.c_str());
        return false;
    }
    plat::ClearPathCache();
    g_claim = Claim{root, player};
    return true;
}

bool RecordWrittenFile(const std::string& path)
{
    if (g_claim.root.empty()) return true;
    const std::string host = plat::ResolvePath(path);
    const std::string relative = Absolute(host).lexically_relative(g_claim.root).generic_string();
    if (relative.empty() || relative.rfind("..", 0) == 0 || !IsInPlayerFileFolder(relative)) return true;
    uint64_t hash = 0;
    if (!HashOf(host, hash)) {
        std::fprintf(stderr, "gvdatagen: %s was written but cannot be read back\n", host.c_str());
        return false;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string line = std::string(hex) + " " + relative + "\n";
    // One write of the whole line to the end of the record: lines that jobs
    // append at the same moment never mix.
    const fs::path record = g_claim.root / kRunRecordName;
    const int fd = ::open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "gvdatagen: cannot note %s in %s: %s\n", relative.c_str(), record.c_str(), std::strerror(errno));
    return ok;
}

bool FinishDataSet(bool runWhole)
{
    const Claim claim = g_claim;
    g_claim = Claim{};
    if (claim.root.empty()) return false;
    bool ok = true;
    const std::map<std::string, uint64_t> written = ReadRecord(claim.root / kRunRecordName);
    const std::string list = FormatStockList(written);
    std::error_code ec;
    if (plat::WriteFileAtomic((claim.root / kStockListName).string(), list.data(), list.size())) {
        fs::remove(claim.root / kRunRecordName, ec);
    } else {
        std::fprintf(stderr, "gvdatagen: cannot write %s\n", (claim.root / kStockListName).c_str());
        ok = false;
    }

    const fs::path aside = claim.root / kSetAsideFolder;
    if (!fs::is_directory(aside, ec)) return ok;
    if (!runWhole) {
        // Told apart from the stock files only by a run that writes them all.
        std::fprintf(stderr, "gvdatagen: the files it did not write stay in %s until a run writes the data set whole\n",
                     aside.c_str());
        return false;
    }
    // The same bytes as the run wrote at their place are the generator's;
    // the rest goes to the player.
    std::vector<std::pair<fs::path, std::string>> held;   // file, place inside the data set
    std::error_code kind;
    for (auto it = fs::recursive_directory_iterator(aside, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(kind)) continue;
        // The place below the run's numbered folder.
        const fs::path inside = it->path().lexically_relative(aside);
        fs::path relative;
        for (auto part = std::next(inside.begin()); part != inside.end(); ++part) relative /= *part;
        held.emplace_back(it->path(), relative.generic_string());
    }
    std::sort(held.begin(), held.end());
    std::vector<std::string> moved;
    for (const auto& [file, relative] : held) {
        uint64_t hash = 0;
        const auto same = written.find(relative);
        if (same != written.end() && HashOf(file, hash) && hash == same->second) {
            fs::remove(file, ec);
            continue;
        }
        std::string placed;
        const std::string problem = MoveToPlayerFolder(file, claim.player, relative, placed);
        if (!problem.empty()) {
            std::fprintf(stderr,
                         "gvdatagen: %s, which it did not write, cannot be moved to %s (%s); it stays in %s and the "
                         "next run tries again\n",
                         relative.c_str(), (claim.player / relative).c_str(), problem.c_str(), file.c_str());
            ok = false;
        } else if (!placed.empty()) {
            moved.push_back(placed == relative ? relative : relative + " as " + placed);
        }
    }
    RemoveEmptyFolders(aside);
    if (!moved.empty()) {
        std::printf("gvdatagen: moved %zu %s it did not write from %s to the player's folder %s (a battlefield or "
                    "design there named as a stock one is played instead of it until you delete yours):\n",
                    moved.size(), moved.size() == 1 ? "file" : "files", claim.root.c_str(), claim.player.c_str());
        for (const std::string& line : moved) std::printf("  %s\n", line.c_str());
    }
    return ok;
}

}  // namespace datagen
