/*
 * Turns units into archive bytes and back, and moves those bytes in and out of design files.
 * Loading runs in stages: find the file, unpack one entry, decode it into a new unit, then reset
 * its display state and arm it. Saving runs the other way and ends by refreshing the catalogue's
 * copy. All paths start from the data directory of the current module services, which a folder
 * scope can swap. Storing and decoding both set the global archive version.
 */
#include "units/unit_design.h"

#include <memory>

#include "engine/archive.h"
#include "engine/datafile.h"
#include "modules/module.h"
#include "modules/module_services.h"
#include "platform/files.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

constexpr int32_t kDesignArchiveVersion = 1;

// The folder part of a game path, with its separator ("" when none).
std::string FolderOf(const std::string& path)
{
    // Either separator counts and stays in the result: "Biker\Attack03" gives "Biker\", a bare
    // "Attack03" gives "".
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What every loaded design gets before it is handed out.
void PrepareLoadedUnit(CUnit& unit)
{
    unit.flags &= ~static_cast<uint32_t>(UNIT_DRAWN | UNIT_HOVERED);
    unit.vis_flags = 0;
    // Stays null for a building or any other class without module slots, so the arming step below
    // is skipped for it.
    CModule* slots = nullptr;
    if (auto* v = dynamic_cast<CVehicle*>(&unit)) slots = v->modules;
    else if (auto* w = dynamic_cast<CWarrior*>(&unit)) slots = w->modules;
    if (slots && !unit.HasWeapon()) AutoActivateWeaponModule(unit, slots);
}

class FolderServices : public ModuleServices {
public:
    explicit FolderServices(std::string dir) : m_dir(std::move(dir)) {}
    std::string DataDir() override { return m_dir; }
    bool LoadAnimation(CAnimPix&, const std::string&, int, int, int) override { return false; }

private:
    std::string m_dir;
};

}  // namespace

DesignFolderScope::DesignFolderScope(const std::string& dataDir)
{
    SetModuleServices(std::make_unique<FolderServices>(dataDir));
}

// Goes back to the default services, not to those set before, so when one scope ends inside
// another the outer folder is lost too.
DesignFolderScope::~DesignFolderScope() { SetModuleServices(nullptr); }

std::string UnitDesignFolder() { return GetModuleServices().DataDir() + "\\Units\\"; }

const char* UnitDesignExtension(const CUnit& unit)
{
    if (IsUnitOfKind(&unit, UnitKind::Vehicle)) return ".UNV";
    if (IsUnitOfKind(&unit, UnitKind::Building)) return ".UNB";
    return ".UNW";
}

std::vector<uint8_t> StoreUnitDesign(const CUnit& unit)
{
    g_archiveVersion = kDesignArchiveVersion;
    CMemFile file;
    {
        // The inner block ends the archive before the buffer is read, so that everything it still
        // holds has reached the memory file.
        CArchive ar(&file, CArchive::store);
        ar << kDesignArchiveVersion;
        ar.WriteObject(&unit);
    }
    const uint8_t* bytes = file.GetBuffer();
    return std::vector<uint8_t>(bytes, bytes + file.GetLength());
}

CUnit* ReadUnitDesign(const uint8_t* data, size_t size)
{
    // Four bytes are the least that can hold the leading version number.
    if (!data || size < 4 || size > kMaxUnitDesignBytes) return nullptr;
    // The archive reads through a memory file over a copy, never the caller's bytes.
    std::vector<uint8_t> copy(data, data + size);
    CMemFile file;
    file.Attach(copy.data(), copy.size());
    CArchive ar(&file, CArchive::load);
    int32_t version = 0;
    ar >> version;
    if (ar.Failed() || version != kDesignArchiveVersion) {
        file.Detach();
        return nullptr;
    }
    // The global version is set before the unit is read and put back only on failure; after a
    // success it stays at the entry's version.
    const int32_t previous = g_archiveVersion;
    g_archiveVersion = version;
    std::unique_ptr<CUnit> unit(ReadUnit(ar));
    const bool whole = unit && !ar.Failed();
    // The vector owns this memory, so the file lets go of it on every way out.
    file.Detach();
    if (!whole) {
        g_archiveVersion = previous;
        return nullptr;
    }
    PrepareLoadedUnit(*unit);
    return unit.release();
}

bool ReadUnitDesignEntry(const std::string& path, const std::string& entry, std::vector<uint8_t>& bytes)
{
    Datafile df;
    // A result of 0 is refused here, while SaveUnitFile accepts 0 as a file worth keeping.
    if (df.Open(path, "rb") < 1) return false;
    const DatafileEntry* e = df.GetCount() > 1 ? df.Find(entry.c_str()) : df.GetEntry(0);
    // An entry too large for any design is not unpacked at all.
    if (!e || e->unpackedSize > kMaxUnitDesignBytes) return false;
    CMemFile mf;
    if (!df.ReadToMemFile(e, &mf)) return false;
    // The size is taken while the datafile is still open, since the entry belongs to its index.
    const uint32_t size = e->unpackedSize;
    // Detach hands the unpacked buffer over, and from here the smart pointer frees it.
    std::unique_ptr<uint8_t[]> buffer(mf.Detach());
    df.CloseNoSort();
    bytes.assign(buffer.get(), buffer.get() + size);
    return true;
}

std::string FindUnitDesignFile(const std::string& file)
{
    const std::string pattern = UnitDesignFolder() + file + ".UN?";
    plat::FindFile search;
    plat::FindData found;
    if (!search.FindFirst(pattern, found)) return std::string();
    // A folder whose name fits the pattern is passed over; the first real file wins.
    while (found.isDirectory)
        if (!search.FindNext(found)) return std::string();
    // The search yields a bare file name, so the folder is put back in front, including one that
    // came with the design name.
    return FolderOf(pattern) + found.name;
}

CUnit* LoadUnitFile(const std::string& file, const std::string& entry)
{
    const std::string path = FindUnitDesignFile(file);
    std::vector<uint8_t> bytes;
    if (path.empty() || !ReadUnitDesignEntry(path, entry, bytes)) return nullptr;
    return ReadUnitDesign(bytes.data(), bytes.size());
}

// With a folder in the name, a file of several entries is searched for the full "Biker\Attack03",
// not just "Attack03".
CUnit* LoadUnitFromFile(const std::string& name) { return LoadUnitFile(name, name); }

int SaveUnitFile(const std::string& file, const std::string& entry, const CUnit& unit)
{
    std::vector<uint8_t> bytes = StoreUnitDesign(unit);
    const std::string path = UnitDesignFolder() + file + UnitDesignExtension(unit);
    const std::string folder = FolderOf(path);
    if (!plat::IsDirectory(folder) && !plat::CreateDirectory(folder)) return 0;
    // Added to the designs already in the file, in a new version beside it
    // that replaces it only when every write succeeded.  A file whose index
    // cannot be read holds nothing to keep: it is replaced.
    bool keep = true;
    if (plat::FileExists(path)) {
        DatafileErrorScope quiet;
        Datafile old;
        keep = old.Open(path, "rb") >= 0;
    }
    Datafile df;
    if (df.OpenReplacement(path, keep) < 0) return 0;
    CMemFile mf;
    // The memory file borrows the vector's bytes, so it is detached before the result is checked
    // and any return is taken.
    mf.Attach(bytes.data(), bytes.size());
    const bool stored = df.AddFromMemFile(entry.c_str(), &mf, 1, 0, 0);
    mf.Detach();
    if (!stored || !df.Commit(1)) return 0;
    // Purchases read the catalogue's copy of the design.
    g_unitCatalog.RefreshDesign(file);
    return 1;
}
