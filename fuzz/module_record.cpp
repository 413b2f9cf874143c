// Fuzz target: module records as a unit reads its six slots.  Every slot
// that loads is used the way a unit would (copied, asked for its class and
// numbers) and stored again; the stored slots must load back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/archive.h"
#include "modules/module.h"
#include "modules/module_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    CModule slots[kModuleSlots];
    for (CModule& slot : slots) {
        if (!ReadModule(ar, slot))
            continue;
        // Ids from a record index the catalogue.
        if (slot.id < 0 || slot.id >= kModuleTypeCount)
            std::abort();
        (void)g_moduleCatalog.Entry(slot.id).GetName();
        (void)slot.GetPrice();
        (void)slot.IsKindOf("CModuleChassis");
    }
    file.Detach();

    CMemFile out;
    {
        CArchive store(&out, CArchive::store);
        for (const CModule& slot : slots)
            WriteModule(store, slot);
    }
    std::vector<uint8_t> stored(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    CMemFile again;
    again.Attach(stored.data(), stored.size());
    CArchive load(&again, CArchive::load);
    for (const CModule& slot : slots) {
        CModule back;
        if (!ReadModule(load, back) || back.cls != slot.cls || back.id != slot.id ||
            back.active != slot.active || back.count != slot.count || back.time != slot.time)
            std::abort();
    }
    again.Detach();
    return 0;
}
