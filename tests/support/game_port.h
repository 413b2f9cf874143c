// Network ports for tests that play over the real backend.  Tests run side
// by side, and checkouts beside each other on one machine: a test that
// hosts or searches on the game's port takes one of its own, so that it
// never finds, joins or blocks another test's session.
#pragma once

#include <cstdint>

// A UDP port nothing on this machine is bound to at the moment, picked at
// random below the range the system hands out to unbound sockets (so that
// no joiner's socket takes it meanwhile), other than `other`.  0 when none
// is found.
uint16_t FreeUdpPort(uint16_t other = 0);

// The game's port (plat::NetGamePort) is a free one while this lives; the
// default comes back after it.
class OwnGamePort {
public:
    OwnGamePort();
    ~OwnGamePort();
    OwnGamePort(const OwnGamePort&) = delete;
    OwnGamePort& operator=(const OwnGamePort&) = delete;

    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port = 0;
};
