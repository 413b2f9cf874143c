// Reads objects, strings and scalars from arbitrary bytes through CArchive.
// Classes of three shapes are registered: plain fields, one that holds a
// child object and one that refers to another object, so that nesting, back
// references and the large-index escape are all reachable.  Every object
// created is tracked and deleted at the end, whoever refers to it.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/archive.h"

namespace {

std::set<CObject*> g_live;

class CFuzzBase : public CObject {
public:
    CFuzzBase() { g_live.insert(this); }
    ~CFuzzBase() override { g_live.erase(this); }
};

class CFuzzPlain : public CFuzzBase {
    DECLARE_SERIAL(CFuzzPlain)
public:
    int32_t m_value = 0;
    std::string m_name;
    float m_f = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_value << m_name << m_f;
        else
            ar >> m_value >> m_name >> m_f;
    }
};
IMPLEMENT_SERIAL(CFuzzPlain, CObject, 0)

// Holds a child object (any class, possibly a back reference).
class CFuzzOwner : public CFuzzBase {
    DECLARE_SERIAL(CFuzzOwner)
public:
    CObject* m_child = nullptr;
    uint8_t m_flag = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_flag;
            ar.WriteObject(m_child);
        } else {
            ar >> m_flag;
            m_child = ar.ReadObject();
        }
    }
};
IMPLEMENT_SERIAL(CFuzzOwner, CObject, 1)

// Refers to a plain object only.
class CFuzzRef : public CFuzzBase {
    DECLARE_SERIAL(CFuzzRef)
public:
    CObject* m_ref = nullptr;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar.WriteObject(m_ref);
        else
            m_ref = ar.ReadObject(RUNTIME_CLASS(CFuzzPlain));
    }
};
IMPLEMENT_SERIAL(CFuzzRef, CObject, 0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    CMemFile file;
    file.Attach(copy.data(), copy.size());
    std::vector<CObject*> read;
    {
        CArchive ar(&file, CArchive::load);
        for (int i = 0; i < 64 && !ar.Failed() && file.GetPosition() < file.GetLength(); ++i) {
            if (CObject* obj = ar.ReadObject())
                read.push_back(obj);
            std::string s;
            double d;
            ar >> s >> d;
        }
        // A failed read returns null and deletes what it was building; what
        // was returned before stays valid.
        for (CObject* obj : read)
            if (!g_live.count(obj))
                std::abort();
    }
    // Whatever was read can be written again and read back.
    CMemFile out;
    {
        CArchive wr(&out, CArchive::store);
        for (CObject* obj : read)
            wr.WriteObject(obj);
        if (wr.Failed())
            std::abort();
    }
    out.Seek(0);
    {
        CArchive again(&out, CArchive::load);
        for (size_t i = 0; i < read.size(); ++i)
            again.ReadObject();
        if (again.Failed())
            std::abort();
    }
    while (!g_live.empty())
        delete *g_live.begin();
    return 0;
}
