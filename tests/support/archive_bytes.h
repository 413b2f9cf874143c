// Archive round trips for tests: what an object stores, as bytes, and a load
// from such bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/archive.h"

// The bytes `store(ar)` writes into a storing archive.
template <typename Store>
std::vector<uint8_t> ArchiveBytes(Store&& store)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
    }
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The bytes `obj.Serialize` stores (storing leaves `obj` as it is).
template <typename T>
std::vector<uint8_t> StoreBytes(const T& obj)
{
    return ArchiveBytes([&](CArchive& ar) { const_cast<T&>(obj).Serialize(ar); });
}

// Loads `obj` from `bytes` with its Serialize; false when the archive failed.
template <typename T>
bool LoadBytes(std::vector<uint8_t> bytes, T& obj)
{
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    obj.Serialize(ar);
    const bool ok = !ar.Failed();
    file.Detach();
    return ok;
}
