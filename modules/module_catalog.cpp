/*
 * Keeps a table, indexed by catalogue id, that pairs each module class's prototype with its
 * display texts and movie. The prototypes belong to the class registry and are only pointed to, so
 * a write through the table changes the registry's own object. Fill clears the art flags of the
 * entries, so LocateAllArt has to run after it before GetArtPath can pick the right directory.
 */
#include "modules/module_catalog.h"

#include "engine/messages.h"
#include "modules/module_list.h"
#include "modules/module_services.h"

CModuleCatalog g_moduleCatalog;

namespace {

const char kArtDir[] = "\\Units\\Art\\";

}  // namespace

int CModuleInfo::LocateArt()
{
    artFound = 0;
    artLocal = 0;
    if (movieName.empty())
        return 0;
    ModuleServices& services = GetModuleServices();
    // The data directory is asked first, so a movie present in both places is taken from there.
    if (services.FileExists(services.DataDir() + kArtDir + movieName)) {
        artFound = 1;
        artLocal = 1;
    } else if (services.FileExists(services.MediaDir() + kArtDir + movieName)) {
        artFound = 1;
    }
    return artFound;
}

std::string CModuleInfo::GetArtPath() const
{
    ModuleServices& services = GetModuleServices();
    return (artLocal ? services.DataDir() : services.MediaDir()) + kArtDir + movieName;
}

CModuleCatalog::CModuleCatalog()
{
    // Only the address is stored, so g_defaultModule need not be constructed yet.
    for (CModule*& p : prototypes)
        p = &g_defaultModule;
}

void CModuleCatalog::Fill()
{
    EnsureModuleClasses();
    for (int id = 0; id < kModuleTypeCount; ++id) {
        prototypes[id] = &g_defaultModule;
        entries[id] = CModuleInfo();
    }
    entries[0].artFound = 1;
    entries[0].movieName = "EMPTY.AVI";
    for (const ModuleListRow& row : ModuleList()) {
        ModuleClass* mc = ModuleClassOfType(row.id);
        if (!mc)
            continue;
        prototypes[row.id] = &mc->prototype;
        CModuleInfo& entry = entries[row.id];
        entry.name = ResourceString(row.nameId);
        entry.description = ResourceString(row.descriptionId);
        entry.movieName = row.movie;
    }
}

void CModuleCatalog::LocateAllArt()
{
    for (int id = 0; id < kLocatedIds; ++id)
        entries[id].LocateArt();
}

void CModuleCatalog::ReleaseAllArt()
{
    for (CModule* p : prototypes)
        if (p)
            p->ReleaseArt();
}

CModule& CModuleCatalog::Prototype(int id)
{
    if (id < 0 || id >= kModuleTypeCount || !prototypes[id])
        return prototypes[0] ? *prototypes[0] : g_defaultModule;
    return *prototypes[id];
}

CModuleInfo& CModuleCatalog::Entry(int id)
{
    // An id in range but without a class gets its own blank entry, because its prototype is the
    // default module and not null.
    if (id < 0 || id >= kModuleTypeCount || !prototypes[id])
        return entries[0];
    return entries[id];
}
