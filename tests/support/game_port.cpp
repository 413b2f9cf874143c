/*
 * Finds a port by binding a throwaway socket to random candidates, and makes it the game's port
 * for an OwnGamePort's lifetime. The probe is closed before the port is returned, so nothing
 * reserves it.
 */
#include "support/game_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "platform/net_transport.h"

namespace {

bool UdpPortFree(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return bound;
}

}  // namespace

uint16_t FreeUdpPort(uint16_t other)
{
    // Linux gives unbound sockets ports from 32768 up.
    constexpr int kLow = 20000, kHigh = 32767;
    static std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The modulus is 12768, so the sum runs from 20000 to 32767 and fits 16 bits.
        const auto port = static_cast<uint16_t>(kLow + static_cast<int>(pick() % (kHigh - kLow + 1)));
        if (port != other && port != plat::kNetDefaultPort && UdpPortFree(port)) return port;
    }
    return 0;
}

OwnGamePort::OwnGamePort() : m_port(FreeUdpPort())
{
    // A 0 from a search that found nothing selects the default port.
    plat::SetNetGamePort(m_port);
}

OwnGamePort::~OwnGamePort() { plat::SetNetGamePort(0); }
