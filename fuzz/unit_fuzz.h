// Pieces the unit record fuzz targets share: a record's own fields stored
// to bytes and read back (no object tag), and the grid check that every
// unit the planes name is in the unit table.
#pragma once

#include <cstdint>
#include <vector>

#include "battlefield/map.h"
#include "engine/archive.h"
#include "units/unit_table.h"

inline std::vector<uint8_t> StoreFields(CObject& obj)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    obj.Serialize(ar);
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// False when the archive failed.
inline bool LoadFields(CObject& obj, std::vector<uint8_t> bytes)
{
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    obj.Serialize(ar);
    const bool ok = !ar.Failed();
    file.Detach();
    return ok;
}

inline void CheckGridNamesOnlyTableUnits()
{
    for (int i = 0; i < kMapPlaneSize; ++i)
        for (int id : {int(g_map.m_groundUnits[i]), int(g_map.m_airUnits[i])})
            if (id != 0 && !g_unitTable.GetSlot(id)) __builtin_trap();
}
