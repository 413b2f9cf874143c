/*
 * Backend-independent part of the transport: it decides whether a session admits newcomers, picks
 * the backend for a provider and lays out system messages as bytes. The game port is the one piece
 * of shared state, and CreateNetTransport does not consult it.
 */
#include "platform/net_transport.h"

#include <algorithm>
#include <atomic>

#include "platform/net_loopback.h"

namespace plat {

std::unique_ptr<NetTransport> CreateEnetTransport(uint16_t port);

bool NetSessionDesc::IsOpen() const
{
    if (flags & (kNetSessionNewPlayersDisabled | kNetSessionJoinDisabled)) return false;
    return currentPlayers < maxPlayers;
}

namespace {
std::atomic<uint16_t> s_gamePort{kNetDefaultPort};
}  // namespace

uint16_t NetGamePort() { return s_gamePort; }

// Zero restores kNetDefaultPort, so NetGamePort never returns 0.
void SetNetGamePort(uint16_t port) { s_gamePort = port ? port : kNetDefaultPort; }

std::unique_ptr<NetTransport> CreateNetTransport(NetProvider provider, uint16_t port)
{
    if (provider == NetProvider::Loopback) return LoopbackNetwork::Default().CreateTransport();
    return CreateEnetTransport(port);
}

std::vector<uint8_t> MakeNetSystemMessage(uint32_t type, uint32_t id, const std::string& name, uint32_t how)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        // Shifting the low byte out first fixes the order on any machine: 0x101 becomes 01 01 00
        // 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(type);
    if (type == kNetSysCreatePlayer || type == kNetSysDestroyPlayer) u32(id);
    if (type == kNetSysDestroyPlayer) u32(how);
    if (type == kNetSysCreatePlayer) {
        out.insert(out.end(), name.begin(), name.begin() + static_cast<long>(std::min(name.size(), kNetMaxNameLength)));
        out.push_back(0);
    }
    return out;
}

}  // namespace plat
