// Removable media: which mounts of the mount table are the user's media,
// and how labels and serial numbers are read from the device links.
#include "platform/removable_media.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(RemovableMedia, OnlyTheUsersMediaMountsCount)
{
    // Fields are separated by spaces, so a space inside a path is written as the octal escape
    // \040. The sdb1 line appears twice, and one line has no fields to split.
    const char* table =
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /run/media/anna/STICK vfat rw,nosuid 0 0\n"
        "/dev/sdc1 /media/anna/my\\040card vfat rw 0 0\n"
        "/dev/sdd1 /media/usb0 vfat rw 0 0\n"
        "/dev/sde1 /media/bert/HIS vfat rw 0 0\n"
        "/dev/sdf1 /run/media/bert/ALSO_HIS vfat rw 0 0\n"
        "/dev/sdg1 /mnt/backup ext4 rw 0 0\n"
        "tmpfs /media tmpfs rw 0 0\n"
        "/dev/sdb1 /run/media/anna/STICK vfat rw,nosuid 0 0\n"
        "broken-line\n"
        "/dev/sr0 /media/anna/DISC/ iso9660 ro 0 0\n"
        "/dev/sdh1 /media/anna/../../etc vfat rw 0 0\n";
    // The result is in byte order, not table order. STICK appears once, DISC loses its trailing
    // slash, and the path with dot-dot parts is left out.
    EXPECT_EQ(plat::RemovableMediaFoldersIn(table, "anna"),
              (std::vector<std::string>{"/media/anna/DISC", "/media/anna/my card", "/media/usb0", "/run/media/anna/STICK"}));
    // With no user name, a mount directly under /media still counts, but one inside a named user's
    // folder does not.
    EXPECT_EQ(plat::RemovableMediaFoldersIn(table, ""), (std::vector<std::string>{"/media/usb0"}));
    EXPECT_TRUE(plat::RemovableMediaFoldersIn("", "anna").empty());
}

TEST(RemovableMedia, SerialNumbersAndLabelsFromDeviceLinks)
{
    EXPECT_EQ(plat::SerialFromUuid("1A2B-3C4D"), 0x1A2B3C4Du);
    // A long UUID gives its last eight hex digits: 33334444abcd ends in 4444abcd.
    EXPECT_EQ(plat::SerialFromUuid("f0e1d2c3-0000-1111-2222-33334444abcd"), 0x4444ABCDu);
    EXPECT_EQ(plat::SerialFromUuid(""), 0u);
    EXPECT_EQ(plat::DecodeDeviceLinkName("MY\\x20STICK"), "MY STICK");
    // An escape without its two hex digits stays as it is.
    EXPECT_EQ(plat::DecodeDeviceLinkName("A\\x2fB\\x"), "A/B\\x");
    EXPECT_EQ(plat::DecodeDeviceLinkName("plain"), "plain");

    plat::VolumeInfo info;
    TempDir dir;
    EXPECT_FALSE(plat::GetVolumeInformation(dir.Join("missing"), info));
}

}  // namespace
