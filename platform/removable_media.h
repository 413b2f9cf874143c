// Removable media: where the system mounts the user's USB sticks, memory
// cards and discs, and the label and serial number of the volume a folder
// lies on.
//
// Desktop systems mount a user's media under "/run/media/<user>/" (udisks)
// or "/media/<user>/", older set-ups straight under "/media/".  Only folders
// that are mount points count: an empty folder left behind by an unplugged
// stick is no medium.  Labels and serial numbers come from the links the
// device manager keeps in "/dev/disk/by-label" and "/dev/disk/by-uuid"; a
// FAT volume's UUID ("1A2B-3C4D") is its serial number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The mount points of the user's removable media, in name order (ignoring
// case), read from the system's mount table.
std::vector<std::string> RemovableMediaFolders();
// The same over a mount table's text (the format of /proc/self/mounts: one
// mount a line, the mount point second, blanks and the like as octal
// escapes such as "\040") for the user `user`.
std::vector<std::string> RemovableMediaFoldersIn(std::string_view mountTable, const std::string& user);

struct VolumeInfo {
    std::string label;
    uint32_t serial = 0;
};
// The label and serial number of the volume holding the game path `path`.
// False when the system keeps no label for it (a folder on the system's own
// disk, a volume without a name).
bool GetVolumeInformation(std::string_view path, VolumeInfo& out);
// A UUID's last eight hexadecimal digits as a number ("1A2B-3C4D" gives
// 0x1A2B3C4D); 0 when it has none.
uint32_t SerialFromUuid(std::string_view uuid);
// A device link's name with the device manager's "\xNN" escapes decoded
// ("MY\x20STICK" is "MY STICK").
std::string DecodeDeviceLinkName(std::string_view name);

}  // namespace plat
