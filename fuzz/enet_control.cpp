// Fuzz target for the ENet backend's own messages as they arrive at one
// node, hosting or joining: hello, welcome, refusal, mesh hello, player,
// player gone, session update, expect, game messages and the session query
// and its reply (the layout of the input is FeedNetControlForCheck's).
#include <cstdint>

#include "platform/net_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::FeedNetControlForCheck(data, size);
    return 0;
}
