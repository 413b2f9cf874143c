// The disks a save may meet in a test: one that works, a full one and a
// folder that may not be written (made without permissions, which do not
// stop a test run as root), with the reason the game must then give.
#pragma once

#include <cerrno>

#include "platform/files.h"

enum class Disk { Fine, Full, ReadOnly };

// While it lives, every file the game makes beside a target meets `disk`.
class DiskScope {
public:
    explicit DiskScope(Disk disk)
    {
        if (disk == Disk::Full) plat::RedirectFilesBesideForTests("/dev/full");
        if (disk == Disk::ReadOnly) plat::FailFilesBesideForTests(EROFS);
    }
    ~DiskScope()
    {
        plat::RedirectFilesBesideForTests(nullptr);
        plat::FailFilesBesideForTests(0);
    }
    DiskScope(const DiskScope&) = delete;
    DiskScope& operator=(const DiskScope&) = delete;
};

// The system's reason for a write on that disk ("" for one that works).
inline const char* DiskReason(Disk disk)
{
    switch (disk) {
    case Disk::Full: return "No space left on device";
    case Disk::ReadOnly: return "Read-only file system";
    default: return "";
    }
}

inline const char* DiskName(Disk disk)
{
    switch (disk) {
    case Disk::Full: return "full disk";
    case Disk::ReadOnly: return "read-only folder";
    default: return "disk in order";
    }
}
