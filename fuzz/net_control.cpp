// Fuzz target: the session transport's control messages as a joiner or a
// peer reads them (the host's welcome with its list of nodes, session
// updates, player announcements).
#include <cstdint>

#include "platform/net_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fields = plat::DecodeNetControlForCheck(data, size);
    // A welcome lists at most the other six nodes besides the host.
    if (size > 0 && data[0] == 2 && fields > 7)
        __builtin_trap();
    return 0;
}
