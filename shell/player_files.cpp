/*
 * Brings files that a player has inside a data set over to the player's own folder, then installs
 * the two as layers. The copy walks the shared folders and passes over files whose name, stock
 * hash or existing target rules them out. A data set is entered in the player's list of finished
 * ones only when no copy failed, so an incomplete run is repeated at the next start. The stock
 * list's writer and reader stand side by side here and must agree on its format.
 */
#include "shell/player_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <strings.h>

#include "engine/messages.h"
#include "platform/files.h"

namespace {

// The folders of a data set where the game keeps a player's files too.
const char* const kPlayerFileFolders[] = {"Maps", "Units", "players"};
// Inside them, art only.
const char* const kArtFolder = "Units/Art";

// At least one character of the folder is kept, so the root "/" is not trimmed to nothing.
std::string Join(const std::string& folder, const std::string& relative)
{
    std::string out = folder;
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    return out + "/" + relative;
}

void Walk(const std::string& root, const std::string& relative, std::vector<std::string>& files)
{
    // Case is ignored because the path is built from names as the disk spells them; "units/ART"
    // ends the walk here with everything below it.
    if (strcasecmp(relative.c_str(), kArtFolder) == 0) return;
    plat::FindFile find;
    plat::FindData data;
    for (bool more = find.FindFirst(Join(root, relative) + "/*", data); more; more = find.FindNext(data)) {
        const std::string inside = relative + "/" + data.name;
        if (data.isDirectory) Walk(root, inside, files);
        else files.push_back(inside);
    }
}

// A dot before the last slash belongs to a folder name: "Maps/v1.2/readme" has no extension,
// "Maps/a.b.map" gives "map".
std::string Extension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                   : path.substr(dot + 1);
}

// The files an earlier version wrote: saves and battlefields, terrain sets
// and maps a booster brought, campaigns, designs and the roster.
bool IsPlayerFileName(const std::string& relative)
{
    const std::string ext = Extension(relative);
    for (const char* e : {"BFD", "TER", "MAP", "CMP", "UNV", "UNW", "UNB"})
        if (strcasecmp(ext.c_str(), e) == 0) return true;
    // DTA counts only below "players/"; such a file in Maps or Units is not taken for the
    // player's.
    return strncasecmp(relative.c_str(), "players/", 8) == 0 && strcasecmp(ext.c_str(), "DTA") == 0;
}

// When the file cannot be read, hash keeps the value it had.
bool HashOf(const std::string& host, uint64_t& hash)
{
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(host, bytes)) return false;
    hash = StockFileHash(bytes.data(), bytes.size());
    return true;
}

// Leading zeros keep the width at 16 digits, which ParseStockList relies on when it expects the
// blank at index 16; the terminator takes the 17th byte.
std::string HexHash(uint64_t hash)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Gives a folder one spelling, so that "C:\data\" and "C:/data" compare equal when the two folders
// and the lines of the copied list are checked.
std::string Trimmed(const std::string& folder)
{
    std::string out = folder;
    std::replace(out.begin(), out.end(), '\\', '/');
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

// The product wraps at 64 bits, and with size 0 the starting value comes back without data being
// read. Hashes in existing stock lists come from this function's algorithm; a change here would
// make unchanged stock files look like the player's.
uint64_t StockFileHash(const uint8_t* data, size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::vector<std::string> PlayerFileFolderContents(const std::string& dataSet)
{
    std::vector<std::string> files;
    for (const char* folder : kPlayerFileFolders) {
        plat::FindFile find;
        plat::FindData data;
        // The folder as the data set spells it.
        for (bool more = find.FindFirst(Join(dataSet, folder), data); more; more = find.FindNext(data))
            if (data.isDirectory) Walk(dataSet, data.name, files);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool IsInPlayerFileFolder(const std::string& relative)
{
    const size_t slash = relative.find('/');
    // Something must follow the first slash: "Maps" and "Maps/" are refused, "Maps/a.map" goes on.
    if (slash == std::string::npos || slash + 1 == relative.size()) return false;
    const std::string top = relative.substr(0, slash);
    // The character after the prefix decides: "Units/Art/x" is out, while "Units/Artillery/x"
    // still counts as lying in Units.
    const size_t art = std::strlen(kArtFolder);
    if (strncasecmp(relative.c_str(), kArtFolder, art) == 0 && relative.size() > art && relative[art] == '/')
        return false;
    for (const char* folder : kPlayerFileFolders)
        if (strcasecmp(top.c_str(), folder) == 0) return true;
    return false;
}

std::string FormatStockList(const std::map<std::string, uint64_t>& files)
{
    std::string out = std::string(kStockListHeader) + "\n";
    // The map iterates in byte order of its keys, which gives the list its required order without
    // a sort.
    for (const auto& [relative, hash] : files) out += HexHash(hash) + " " + relative + "\n";
    return out;
}

bool ParseStockList(const std::string& text, std::map<std::string, uint64_t>& out)
{
    out.clear();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kStockListHeader) return false;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Sixteen digits, the blank and at least one character of path make 18 the shortest valid
        // line.
        bool hex = line.size() > 17 && line[16] == ' ';
        uint64_t hash = 0;
        for (size_t i = 0; hex && i < 16; ++i) {
            const char c = line[i];
            // Upper-case digits give -1 and refuse the line, as HexHash writes lower case.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            hex = digit >= 0;
            hash = hash << 4 | uint64_t(digit < 0 ? 0 : digit);
        }
        const std::string path = hex ? line.substr(17) : std::string();
        // A path inside the data set: no empty, "." or ".." part.
        bool inside = !path.empty() && path.find('\0') == std::string::npos && path.find('\\') == std::string::npos;
        // Running while start equals the size catches a trailing slash: in "Maps/" the second part
        // starts at 5, is empty and refuses the path.
        for (size_t start = 0; inside && start <= path.size();) {
            const size_t end = std::min(path.find('/', start), path.size());
            const std::string part = path.substr(start, end - start);
            inside = !part.empty() && part != "." && part != "..";
            start = end + 1;
        }
        if (!hex || !inside) {
            out.clear();
            return false;
        }
        // If a path is listed twice, the later line's hash stands.
        out[path] = hash;
    }
    return true;
}

OlderFilesCopy CopyOlderPlayerFiles(const std::string& dataSet, const std::string& playerFolder)
{
    OlderFilesCopy result;
    const std::string set = Trimmed(dataSet);
    const std::string player = Trimmed(playerFolder);
    if (set.empty() || player.empty() || set == player) return result;
    const std::string copiedList = Join(player, kCopiedListName);
    std::vector<uint8_t> bytes;
    std::string done;
    if (plat::ReadWholeFile(copiedList, bytes)) done.assign(bytes.begin(), bytes.end());
    {
        std::istringstream in(done);
        for (std::string line; std::getline(in, line);)
            if (line == set) return result;
    }
    std::map<std::string, uint64_t> stock;
    if (!plat::ReadWholeFile(Join(set, kStockListName), bytes) ||
        !ParseStockList(std::string(bytes.begin(), bytes.end()), stock))
        return result;
    result.lookedThrough = true;
    for (const std::string& relative : PlayerFileFolderContents(set)) {
        if (!IsPlayerFileName(relative)) continue;
        const std::string from = Join(set, relative);
        const auto known = stock.find(relative);
        uint64_t hash = 0;
        // Only files on the list are hashed. One that cannot be read does not pass as stock but
        // goes on to the copy, where a failure is counted.
        if (known != stock.end() && HashOf(from, hash) && hash == known->second) continue;
        const std::string to = Join(player, relative);
        // Counted neither as copied nor as failed, so a repeated run takes up just what is still
        // missing.
        if (plat::FileExists(to)) continue;
        plat::CreateDirectory(to.substr(0, to.rfind('/')));
        if (plat::CopyFile(from, to, true)) ++result.copied;
        else ++result.failed;
    }
    if (result.copied > 0 || result.failed > 0) {
        result.line = std::to_string(result.copied) + (result.copied == 1 ? " file" : " files") +
                      " that an earlier version of the game kept in " + set + " " +
                      (result.copied == 1 ? "was" : "were") + " copied to " + player + ".";
        if (result.failed > 0)
            result.line += " " + std::to_string(result.failed) + " could not be copied; the next start tries again.";
    }
    // Looked through for good once everything is across.
    if (result.failed == 0) {
        // When nothing needed copying the loop has created no folder, yet the list below has to be
        // written into this one.
        plat::CreateDirectory(player);
        // Appended to the text read at the start, so data sets finished earlier stay in the
        // rewritten file.
        done += set + "\n";
        plat::WriteFileAtomic(copiedList, done.data(), done.size());
    }
    return result;
}

void InstallPlayerFolder(const std::string& dataSet, const std::string& playerFolder)
{
    // Any layers are taken off first because the copy works with the real paths of both folders;
    // the new ones go in only after it.
    plat::SetPlayerLayer("", "");
    const OlderFilesCopy copy = CopyOlderPlayerFiles(dataSet, playerFolder);
    if (!copy.line.empty()) std::printf("%s: %s\n", kMessageCaption, copy.line.c_str());
    plat::SetPlayerLayer(dataSet, playerFolder);
}
