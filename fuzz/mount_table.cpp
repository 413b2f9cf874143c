// Fuzz target for reading the system's mount table: whatever the text,
// every removable-media folder found is an absolute path under the media
// folders, listed once.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/removable_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::set<std::string> seen;
    for (const std::string& folder : plat::RemovableMediaFoldersIn(text, "anna")) {
        const bool media = folder.rfind("/media/", 0) == 0 || folder.rfind("/run/media/anna/", 0) == 0;
        if (!media || !seen.insert(folder).second) std::abort();
    }
    return 0;
}
