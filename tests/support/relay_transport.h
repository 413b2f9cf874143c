// A session transport that hands every call to another one: tests derive
// from it and change only the calls they watch or disturb.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/net_transport.h"

// The relay keeps no state but the wrapped transport, and results and out-parameters pass through
// unchanged. An override in a derived class can look at or alter a call and then use the base
// method to pass it on.
class RelayTransport : public plat::NetTransport {
public:
    // Takes sole ownership of `inner`, which must not be null because no method checks it before
    // the call.
    explicit RelayTransport(std::unique_ptr<plat::NetTransport> inner) : m_inner(std::move(inner)) {}

    uint32_t Host(const plat::NetSessionDesc& d) override { return m_inner->Host(d); }
    uint32_t EnumSessions(const std::string& a, int t, std::vector<plat::NetSessionDesc>* o) override
    {
        return m_inner->EnumSessions(a, t, o);
    }
    uint32_t Join(const plat::NetSessionDesc& s) override { return m_inner->Join(s); }
    uint32_t CreatePlayer(const std::string& n, uint32_t* id) override { return m_inner->CreatePlayer(n, id); }
    uint32_t DestroyPlayer(uint32_t id) override { return m_inner->DestroyPlayer(id); }
    uint32_t EnumPlayers(std::vector<plat::NetPlayer>* o) override { return m_inner->EnumPlayers(o); }
    uint32_t GetSessionDesc(plat::NetSessionDesc* o) override { return m_inner->GetSessionDesc(o); }
    uint32_t SetSessionDesc(const plat::NetSessionDesc& d) override { return m_inner->SetSessionDesc(d); }
    uint32_t GetMessageCount(uint32_t p, int* c) override { return m_inner->GetMessageCount(p, c); }
    uint32_t Receive(plat::NetMessage* o) override { return m_inner->Receive(o); }
    uint32_t Send(uint32_t from, uint32_t to, const void* data, size_t size, bool g) override
    {
        return m_inner->Send(from, to, data, size, g);
    }
    bool IsHost() const override { return m_inner->IsHost(); }
    uint32_t HostPlayerId() const override { return m_inner->HostPlayerId(); }
    uint32_t LocalPlayerId() const override { return m_inner->LocalPlayerId(); }
    // Closes the wrapped transport but keeps the object, so Inner() stays valid until the relay is
    // destroyed.
    void Close() override { m_inner->Close(); }
    // Calls made through this pointer bypass a derived class's overrides; the relay still owns the
    // object.
    plat::NetTransport* Inner() const { return m_inner.get(); }

private:
    std::unique_ptr<plat::NetTransport> m_inner;
};
