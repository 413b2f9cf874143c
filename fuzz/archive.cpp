// Reads objects, strings and scalars from arbitrary bytes through CArchive.
// Classes of three shapes are registered: plain fields, one that holds a
// child object and one that refers to another object, so that nesting, back
// references and the large-index escape are all reachable; the game's own
// archived classes (units, players, effects, pictures, terrain, the grid,
// the campaign) are there too, with the battle clock they read.  Every
// object created is deleted at the end by whoever owns it: what an object
// record starts belongs to whoever read it, a back reference to whoever
// read it first.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/archive.h"
#include "fuzz/fuzz_files.h"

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

// Holds a child object (any class, possibly a back reference); owns a
// game object whose record started a new one (the classes here are all
// deleted through g_live).
class CFuzzOwner : public CFuzzBase {
    DECLARE_SERIAL(CFuzzOwner)
public:
    CObject* m_child = nullptr;
    bool m_ownsChild = false;
    uint8_t m_flag = 0;
    ~CFuzzOwner() override
    {
        if (m_ownsChild) delete m_child;
    }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_flag;
            ar.WriteObject(m_child);
        } else {
            ar >> m_flag;
            const bool fresh = ar.NextObjectIsNew();
            m_child = ar.ReadObject();
            m_ownsChild = fresh && m_child && !dynamic_cast<CFuzzBase*>(m_child);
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

// An object a loading archive returned: whether this reader owns it, and
// whether it is one of the classes above (g_live knows those).
struct Read {
    CObject* obj;
    bool owned;
    bool fuzzClass;
};

// The next object of a loading archive, with what the reader owns of it.
Read ReadNext(CArchive& ar)
{
    const bool fresh = ar.NextObjectIsNew();
    CObject* obj = ar.ReadObject();
    return {obj, fresh && obj, dynamic_cast<CFuzzBase*>(obj) != nullptr};
}

void DeleteOwnedGameObjects(const std::vector<Read>& reads)
{
    for (const Read& r : reads)
        if (r.owned && !r.fuzzClass) delete r.obj;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    g_archiveVersion = 1;
    std::vector<uint8_t> copy(data, data + size);
    CMemFile file;
    file.Attach(copy.data(), copy.size());
    std::vector<Read> read;
    {
        CArchive ar(&file, CArchive::load);
        for (int i = 0; i < 64 && !ar.Failed() && file.GetPosition() < file.GetLength(); ++i) {
            const Read r = ReadNext(ar);
            if (r.obj) read.push_back(r);
            std::string s;
            double d;
            ar >> s >> d;
        }
        // A failed read returns null and deletes what it was building; what
        // was returned before stays valid.
        for (const Read& r : read)
            if (r.fuzzClass && !g_live.count(r.obj))
                std::abort();
    }
    // Whatever was read can be written again and read back.
    CMemFile out;
    {
        CArchive wr(&out, CArchive::store);
        for (const Read& r : read)
            wr.WriteObject(r.obj);
        if (wr.Failed())
            std::abort();
    }
    out.Seek(0);
    std::vector<Read> again;
    {
        CArchive back(&out, CArchive::load);
        for (size_t i = 0; i < read.size(); ++i)
            again.push_back(ReadNext(back));
        if (back.Failed())
            std::abort();
    }
    DeleteOwnedGameObjects(again);
    DeleteOwnedGameObjects(read);
    while (!g_live.empty())
        delete *g_live.begin();
    g_archiveVersion = 1;
    return 0;
}
