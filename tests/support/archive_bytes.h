// Archive round trips for tests: an object's Serialize to bytes and back.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/archive.h"

// The bytes `obj.Serialize` stores (storing leaves `obj` as it is).
template <typename T>
std::vector<uint8_t> StoreBytes(const T& obj)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    const_cast<T&>(obj).Serialize(ar);
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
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
