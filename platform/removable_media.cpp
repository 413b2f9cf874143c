/*
 * Finds removable volumes by filtering the mount table's text down to mount points under the media
 * folders, then sorting them. A volume's label and serial come from another route: the folder's
 * device number is compared with the device behind each link in the device manager's folders, and
 * the matching link's name is the answer. The parsing functions take plain text and touch no
 * system state, so they can be run on made-up input; the functions around them supply the real
 * table, user and devices.
 */
#include "platform/removable_media.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files.h"

namespace plat {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A mount table field with its octal escapes ("\040" for a blank) decoded.
std::string DecodeMountField(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // The first digit stops at 3 so that the value fits a byte: "\040" gives 0 + 32 + 0 =
            // 32, a blank, and "\377" gives 255. Anything else after a backslash is copied
            // unchanged.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string CurrentUser()
{
    // The account entry of the real user id wins over the USER variable. With neither, the empty
    // result leaves only direct children of /media to be accepted.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // Strictly longer, so the prefix alone does not match: "/media/" itself is no medium.
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The name of the link in `folder` that leads to the block device `device`.
bool FindDeviceLink(const char* folder, dev_t device, std::string& name)
{
    DIR* dir = ::opendir(folder);
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        const std::string link = std::string(folder) + "/" + e->d_name;
        // stat follows the link, so st describes the device node it leads to; st_rdev is that
        // device's own number, comparable with the st_dev of a file stored on it.
        if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
            name = DecodeDeviceLinkName(e->d_name);
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::vector<std::string> RemovableMediaFoldersIn(std::string_view mountTable, const std::string& user)
{
    const std::string userMedia = "/media/" + user + "/";
    const std::string userRunMedia = "/run/media/" + user + "/";
    std::vector<std::string> folders;
    std::istringstream lines{std::string(mountTable)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (!(fields >> device >> mountPoint)) continue;
        // Decoded only after the line is split at blanks, since an escaped blank belongs to the
        // path.
        std::string path = DecodeMountField(mountPoint);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // A path with dot components could begin with a media prefix and still lead elsewhere,
        // which the plain text comparison below would not notice.
        if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
            path.ends_with("/..") || path.ends_with("/."))
            continue;
        const bool underUser = !user.empty() && (StartsWith(path, userMedia) || StartsWith(path, userRunMedia));
        // "/media/usb0": one component under /media, as older systems mount.
        const bool mediaChild = StartsWith(path, "/media/") && path.find('/', 7) == std::string::npos;
        if (!underUser && !mediaChild) continue;
        // Several mounts on one folder have a line each but are listed once.
        if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
    }
    // Names differing only in case compare equal and keep their mount table order.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return LowerAscii(a) < LowerAscii(b); });
    return folders;
}

std::vector<std::string> RemovableMediaFolders()
{
    // If the table cannot be opened the text stays empty, and so does the list.
    std::ifstream in("/proc/self/mounts");
    std::ostringstream text;
    text << in.rdbuf();
    return RemovableMediaFoldersIn(text.str(), CurrentUser());
}

uint32_t SerialFromUuid(std::string_view uuid)
{
    uint32_t serial = 0;
    for (char c : uuid)
        if (const int d = HexDigit(c); d >= 0) serial = serial << 4 | uint32_t(d);
    return serial;
}

std::string DecodeDeviceLinkName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = HexDigit(name[i + 2]), lo = HexDigit(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

bool GetVolumeInformation(std::string_view path, VolumeInfo& out)
{
    out = VolumeInfo{};
    const std::string host = ResolvePath(path);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return false;
    // The label is required; on this failure out holds an empty label and serial 0.
    if (!FindDeviceLink("/dev/disk/by-label", st.st_dev, out.label) || out.label.empty()) return false;
    std::string uuid;
    if (FindDeviceLink("/dev/disk/by-uuid", st.st_dev, uuid)) {
        out.serial = SerialFromUuid(uuid);
    } else {
        struct statvfs vfs;
        // Without a UUID link the file system id stands in, cut to its low 32 bits; if that fails
        // too, the serial stays 0 and the call still succeeds.
        if (::statvfs(host.c_str(), &vfs) == 0) out.serial = uint32_t(vfs.f_fsid);
    }
    return true;
}

}  // namespace plat
