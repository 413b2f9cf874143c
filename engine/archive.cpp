/*
 * Turns object graphs into a flat byte stream and back. CArchive encodes scalars in little-endian
 * order and passes every byte through a CMemFile, a growable memory buffer with a read and write
 * position. Classes and objects draw index numbers from one shared sequence as they are first
 * written, and the loader must number them in exactly the same order for back references to
 * resolve. Classes are found by name, so they have to be registered before an archive that names
 * them is loaded. The first failure sticks: later writes do nothing, reads yield zeros, and
 * callers may test Failed() once after a run of operations.
 */
#include "engine/archive.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/codepage.h"

// Shared by all archives in the program; a class's Serialize may test it before reading.
// CAnimPix::Serialize, for one, loads nothing unless it is 1.
int32_t g_archiveVersion = 1;

namespace {

// An object record starts with a 16-bit tag: zero for null, 0xFFFF for a class described in full,
// the top bit for a class seen before, and otherwise the index of an object seen before. Indices
// from 0x7FFF up do not fit, so the tag 0x7FFF announces a 32-bit index, in which bit 31 marks a
// class.
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr uint32_t kMaxMapCount = 0x3FFFFFFEu;
constexpr size_t kMaxClassNameLength = 63;   // the class record's name buffer holds 64
constexpr int kMaxObjectNesting = 200;

// A little-endian value of `size` bytes; 0 when the data runs short.
uint64_t ReadLittleEndian(CArchive& ar, size_t size)
{
    // Room for the widest value, so size must not exceed 8.
    uint8_t b[8];
    if (!ar.Read(b, size))
        return 0;
    uint64_t v = 0;
    // Works from the last byte down, so the first byte ends up lowest whatever the machine's own
    // byte order: 34 12 becomes 0x1234.
    for (size_t i = size; i-- > 0;)
        v = (v << 8) | b[i];
    return v;
}

// Registry of the classes that archives can name.  A function-local static so
// that registration from other files' static initialisers finds it built.
std::map<std::string, const CRuntimeClass*, std::less<>>& ClassRegistry()
{
    static std::map<std::string, const CRuntimeClass*, std::less<>> registry;
    return registry;
}

}  // namespace

// ---------------------------------------------------------------------------
// Run-time classes

const CRuntimeClass CObject::classCObject = {"CObject", (int)sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const
{
    // The creator that receives the class descriptor takes precedence over the plain one. A class
    // with neither yields null, which ReadObject treats as a failed load.
    if (m_pfnCreateOfClass)
        return m_pfnCreateOfClass(this);
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Compares descriptor addresses, not names, and starts with the class itself, so a class
    // counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name)
{
    if (!name)
        return nullptr;
    auto& reg = ClassRegistry();
    auto it = reg.find(std::string_view(name));
    return it == reg.end() ? nullptr : it->second;
}

void CRuntimeClass::Register(const CRuntimeClass* cls)
{
    // The first registration of a name wins.
    ClassRegistry().emplace(cls->m_lpszClassName, cls);
}

// ---------------------------------------------------------------------------
// CMemFile

CMemFile::CMemFile(size_t growBytes) : m_growBytes(growBytes ? growBytes : 1024) {}

CMemFile::~CMemFile()
{
    if (m_owned)
        std::free(m_buffer);
}

void CMemFile::Attach(uint8_t* buffer, size_t length, size_t growBytes)
{
    if (m_owned)
        std::free(m_buffer);
    // With growBytes 0 the buffer is fixed and its whole length counts as data, ready to read.
    // Otherwise the file starts empty and the buffer is only initial room for writing. Either way
    // the memory stays the caller's.
    m_buffer = buffer;
    m_capacity = buffer ? length : 0;
    m_length = growBytes == 0 ? m_capacity : 0;
    m_position = 0;
    m_growBytes = growBytes;
    m_owned = false;
}

uint8_t* CMemFile::Detach()
{
    // Hands the buffer over without freeing it. If the file had allocated it, the caller must now
    // release it with std::free.
    uint8_t* buffer = m_buffer;
    m_buffer = nullptr;
    m_length = m_capacity = m_position = 0;
    m_owned = true;
    // After a fixed attached buffer the zero would make Grow refuse every later write.
    if (m_growBytes == 0)
        m_growBytes = 1024;
    return buffer;
}

bool CMemFile::Grow(size_t needed)
{
    if (needed <= m_capacity)
        return true;
    if (m_growBytes == 0)
        return false;   // an attached buffer of fixed size
    // Doubling keeps the number of reallocations low: from 1024, a need of 3000 bytes gives 4096.
    // The test inside the loop stops the doubling before it can wrap around.
    size_t capacity = m_capacity ? m_capacity : m_growBytes;
    while (capacity < needed) {
        if (capacity > SIZE_MAX / 2)
            return false;
        capacity *= 2;
    }
    uint8_t* grown;
    if (m_owned) {
        grown = static_cast<uint8_t*>(std::realloc(m_buffer, capacity));
        if (!grown)
            return false;
    } else {
        // An attached buffer must not go to realloc, as it belongs to the caller. The data moves
        // to a block of our own and the caller's buffer is left as it is.
        grown = static_cast<uint8_t*>(std::malloc(capacity));
        if (!grown)
            return false;
        if (m_length)
            std::memcpy(grown, m_buffer, m_length);
        m_owned = true;
    }
    m_buffer = grown;
    m_capacity = capacity;
    return true;
}

size_t CMemFile::Read(void* out, size_t count)
{
    if (m_position >= m_length)
        return 0;
    // A short read is not an error at this level; the count returned tells the caller, and
    // CArchive::Read turns it into a failure.
    if (count > m_length - m_position)
        count = m_length - m_position;
    if (count)
        std::memcpy(out, m_buffer + m_position, count);
    m_position += count;
    return count;
}

bool CMemFile::Write(const void* data, size_t count)
{
    if (count == 0)
        return true;
    // The first test keeps the sum from wrapping to a small number that Grow would accept.
    if (count > SIZE_MAX - m_position || !Grow(m_position + count))
        return false;
    std::memcpy(m_buffer + m_position, data, count);
    m_position += count;
    // Overwriting earlier bytes leaves the length alone; only writing past the end extends it.
    if (m_position > m_length)
        m_length = m_position;
    return true;
}

size_t CMemFile::Seek(size_t position)
{
    // Clamping keeps the position within the data, so a write can never leave a gap of undefined
    // bytes, and length minus position never goes below zero.
    m_position = position > m_length ? m_length : position;
    return m_position;
}

void CMemFile::SetLength(size_t length)
{
    if (length > m_length) {
        if (!Grow(length))
            return;
        // New room may hold whatever was in memory, or old data from before a truncation, so it is
        // cleared.
        std::memset(m_buffer + m_length, 0, length - m_length);
    }
    m_length = length;
    if (m_position > m_length)
        m_position = m_length;
}

// ---------------------------------------------------------------------------
// CArchive: raw bytes and scalars

CArchive::CArchive(CMemFile* file, Mode mode) : m_file(file), m_mode(mode)
{
    if (!file)
        m_failed = true;
    // The three load tables run in parallel and share one index, so every push must go to all of
    // them. Storing instead needs only a map from address to index, with null already entered.
    if (mode == load) {
        // Index 0 is the null object.
        m_loadClasses.push_back(nullptr);
        m_loadObjects.push_back(nullptr);
        m_loadIsClass.push_back(false);
    } else {
        m_storeMap[nullptr] = kNullTag;
    }
}

void CArchive::Write(const void* data, size_t count)
{
    if (m_failed)
        return;
    if (m_mode != store || !m_file->Write(data, count))
        m_failed = true;
}

bool CArchive::Read(void* out, size_t count)
{
    if (count == 0)
        return !m_failed;
    if (m_failed || m_mode != load) {
        m_failed = true;
        // The output is cleared on failure, so scalar readers that ignore the result still get a
        // defined value.
        std::memset(out, 0, count);
        return false;
    }
    const size_t got = m_file->Read(out, count);
    if (got < count) {
        std::memset(static_cast<uint8_t*>(out) + got, 0, count - got);
        m_failed = true;
        return false;
    }
    return true;
}

CArchive& CArchive::operator<<(uint8_t v)
{
    Write(&v, 1);
    return *this;
}

CArchive& CArchive::operator<<(uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2);
    return *this;
}

CArchive& CArchive::operator<<(uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Write(b, 4);
    return *this;
}

CArchive& CArchive::operator<<(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v)
{
    // The low half goes first, which gives the same eight bytes that the reader takes back as one
    // little-endian value.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    *this << static_cast<uint32_t>(bits);
    return *this << static_cast<uint32_t>(bits >> 32);
}

CArchive& CArchive::operator<<(const std::string& s)
{
    // Lengths up to 254 take one byte. Longer ones follow a 0xFF marker in 16 bits, and from
    // 0xFFFE up a further 0xFFFF marker and 32 bits. A length of 300 is stored as FF 2C 01.
    const size_t len = s.size();
    if (len < 0xFF) {
        *this << static_cast<uint8_t>(len);
    } else if (len < 0xFFFE) {
        // 0xFFFE is kept free: it announces a string of 16-bit characters.
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(len);
    } else if (len <= 0xFFFFFFFFu) {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF)
              << static_cast<uint32_t>(len);
    } else {
        m_failed = true;
        return *this;
    }
    Write(s.data(), len);
    return *this;
}

CArchive& CArchive::operator>>(uint8_t& v)
{
    Read(&v, 1);
    return *this;
}

CArchive& CArchive::operator>>(int8_t& v)
{
    uint8_t b;
    *this >> b;
    v = static_cast<int8_t>(b);
    return *this;
}

CArchive& CArchive::operator>>(char& v)
{
    uint8_t b;
    *this >> b;
    v = static_cast<char>(b);
    return *this;
}

CArchive& CArchive::operator>>(uint16_t& v)
{
    v = static_cast<uint16_t>(ReadLittleEndian(*this, 2));
    return *this;
}

CArchive& CArchive::operator>>(int16_t& v)
{
    uint16_t u;
    *this >> u;
    v = static_cast<int16_t>(u);
    return *this;
}

CArchive& CArchive::operator>>(uint32_t& v)
{
    v = static_cast<uint32_t>(ReadLittleEndian(*this, 4));
    return *this;
}

CArchive& CArchive::operator>>(int32_t& v)
{
    uint32_t u;
    *this >> u;
    v = static_cast<int32_t>(u);
    return *this;
}

CArchive& CArchive::operator>>(float& v)
{
    uint32_t bits;
    *this >> bits;
    std::memcpy(&v, &bits, 4);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    const uint64_t bits = ReadLittleEndian(*this, 8);
    std::memcpy(&v, &bits, 8);
    return *this;
}

CArchive& CArchive::operator>>(std::string& s)
{
    s.clear();
    bool wide = false;
    uint32_t len;
    uint8_t b;
    *this >> b;
    len = b;
    if (b == 0xFF) {
        uint16_t w;
        *this >> w;
        if (w == 0xFFFE) {
            // A string of 16-bit characters; its length follows in the same forms.
            wide = true;
            *this >> b;
            len = b;
            if (b == 0xFF)
                *this >> w;
        }
        // Here b is the latest length byte: the first one for a plain string, the one after the
        // 0xFFFE marker for a wide one. In both cases 0xFF means that w holds the length or the
        // 0xFFFF marker.
        if (b == 0xFF) {
            len = w;
            if (w == 0xFFFF)
                *this >> len;
        }
    }
    if (m_failed)
        return *this;
    // Never allocate more than the data can hold.
    const uint64_t bytes = static_cast<uint64_t>(len) * (wide ? 2 : 1);
    // For wide strings the length counts characters, hence the doubling in 64 bits, where it
    // cannot overflow.
    if (bytes > m_file->GetLength() - m_file->GetPosition()) {
        m_failed = true;
        return *this;
    }
    if (!wide) {
        s.resize(len);
        Read(s.data(), len);
        return *this;
    }
    s.reserve(len);
    for (uint32_t i = 0; i < len; ++i) {
        uint16_t ch;
        *this >> ch;
        // Characters without a place in code page 1252 come back negative and are replaced by a
        // question mark.
        const int c = plat::UnicodeToCp1252(ch);
        s += c < 0 ? '?' : static_cast<char>(c);
    }
    return *this;
}

// ---------------------------------------------------------------------------
// CArchive: object records

bool CArchive::TakeIndex()
{
    // Loading and storing both count here, so the numbering stays in step and no index can reach
    // the class bit.
    if (m_mapCount >= kMaxMapCount) {
        m_failed = true;
        return false;
    }
    ++m_mapCount;
    return true;
}

void CArchive::WriteClass(const CRuntimeClass* cls)
{
    auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        const uint32_t index = it->second;
        // The limit also keeps a short class tag from becoming 0xFFFF, the new-class marker: the
        // largest is 0x8000 | 0x7FFE = 0xFFFE.
        if (index < kBigObjectTag) {
            *this << static_cast<uint16_t>(kClassTag | index);
        } else {
            *this << kBigObjectTag << (kBigClassTag | index);
        }
        return;
    }
    const size_t nameLength = std::strlen(cls->m_lpszClassName);
    *this << kNewClassTag << static_cast<uint16_t>(cls->m_wSchema)
          << static_cast<uint16_t>(nameLength);
    Write(cls->m_lpszClassName, nameLength);
    const uint32_t index = m_mapCount;
    if (TakeIndex())
        m_storeMap[cls] = index;
}

void CArchive::WriteObject(const CObject* obj) { WriteObject(obj, obj); }

void CArchive::WriteObject(const CObject* obj, const void* identity)
{
    if (m_failed)
        return;
    if (m_mode != store) {
        m_failed = true;
        return;
    }
    if (!obj) {
        *this << kNullTag;
        return;
    }
    // The lookup goes by identity rather than by obj, so different objects written under one
    // identity are stored once and then referred to.
    auto it = m_storeMap.find(identity);
    if (it != m_storeMap.end()) {
        const uint32_t index = it->second;
        if (index < kBigObjectTag)
            *this << static_cast<uint16_t>(index);
        else
            *this << kBigObjectTag << index;
        return;
    }
    // The class first (taking its index when new), then the object's index.
    WriteClass(obj->GetRuntimeClass());
    // If the next free index is 5, an object of a new class gives 5 to the class and 6 to itself;
    // a second object of that class then takes 7.
    const uint32_t index = m_mapCount;
    if (!TakeIndex())
        return;
    // Entered before Serialize, so that an object reached again through its own fields becomes a
    // back reference instead of endless recursion.
    m_storeMap[identity] = index;
    const_cast<CObject*>(obj)->Serialize(*this);
}

void CArchive::ForgetLoadedObject(const CObject* obj)
{
    if (!obj)
        return;
    // Every index the object was entered under; an index whose object has
    // been forgotten already holds null.
    const auto [first, last] = m_loadIndexOf.equal_range(obj);
    // The slots stay in place, since removing them would shift all later indices. Back references
    // to them now read as null instead of a dangling pointer.
    for (auto it = first; it != last; ++it)
        m_loadObjects[it->second] = nullptr;
    m_loadIndexOf.erase(first, last);
}

const CRuntimeClass* CArchive::ReadClass(uint32_t* objectIndex)
{
    uint16_t wTag;
    *this >> wTag;
    uint32_t tag;
    if (wTag == kBigObjectTag)
        *this >> tag;
    else
        tag = (static_cast<uint32_t>(wTag & kClassTag) << 16) | (wTag & ~kClassTag);
    if (m_failed)
        return nullptr;

    // Short tags were widened to the 32-bit form above, so 0x8005 is now 0x80000005 and one test
    // covers both sizes. Without the class bit the record is an object reference, reported through
    // objectIndex with a null result.
    if (!(tag & kBigClassTag)) {
        *objectIndex = tag;
        return nullptr;
    }

    // Tests the original tag, because the widened 0xFFFF looks like a reference to class 0x7FFF.
    if (wTag == kNewClassTag) {
        uint16_t schema, nameLength;
        *this >> schema >> nameLength;
        if (m_failed || nameLength > kMaxClassNameLength) {
            m_failed = true;
            return nullptr;
        }
        char name[kMaxClassNameLength + 1] = {};
        if (!Read(name, nameLength))
            return nullptr;
        const CRuntimeClass* cls = CRuntimeClass::FromName(name);
        // Unknown names and schemas other than the class's own cannot be read.
        if (!cls || std::strlen(name) != nameLength || cls->m_wSchema != schema) {
            m_failed = true;
            return nullptr;
        }
        if (!TakeIndex())
            return nullptr;
        m_loadClasses.push_back(cls);
        m_loadObjects.push_back(nullptr);
        m_loadIsClass.push_back(true);
        return cls;
    }

    const uint32_t classIndex = tag & ~kBigClassTag;
    if (classIndex == 0 || classIndex >= m_loadClasses.size() || !m_loadIsClass[classIndex]) {
        m_failed = true;
        return nullptr;
    }
    return static_cast<const CRuntimeClass*>(m_loadClasses[classIndex]);
}

bool CArchive::NextObjectIsNew() const
{
    if (!m_file || m_file->GetLength() - m_file->GetPosition() < 2)
        return false;
    // Peeks at the buffer directly, so the position does not move and ReadObject still finds the
    // whole record. The answer is only meaningful just before that call.
    const uint8_t* p = m_file->GetBuffer() + m_file->GetPosition();
    const uint16_t tag = static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (tag == kNewClassTag || (tag & kClassTag))
        return true;
    if (tag == kBigObjectTag && m_file->GetLength() - m_file->GetPosition() >= 6)
        return (p[5] & 0x80) != 0;   // the escaped index of a class
    return false;
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected)
{
    if (m_failed)
        return nullptr;
    if (m_mode != load) {
        m_failed = true;
        return nullptr;
    }
    uint32_t index = 0;
    const CRuntimeClass* cls = ReadClass(&index);
    if (m_failed)
        return nullptr;

    if (!cls) {
        // A reference to an object already read (0: the null object).
        if (index >= m_loadObjects.size() || m_loadIsClass[index]) {
            m_failed = true;
            return nullptr;
        }
        CObject* obj = m_loadObjects[index];
        // A back reference can name any earlier object, so its type is checked again before a
        // caller casts it.
        if (obj && expected && !obj->IsKindOf(expected)) {
            m_failed = true;
            return nullptr;
        }
        return obj;
    }

    // The nesting limit keeps deeply nested data from exhausting the call stack.
    if ((expected && !cls->IsDerivedFrom(expected)) || m_depth >= kMaxObjectNesting) {
        m_failed = true;
        return nullptr;
    }
    CObject* obj = cls->CreateObject();
    if (!obj || !TakeIndex()) {
        delete obj;
        m_failed = true;
        return nullptr;
    }
    // Entered before its Serialize, so that the object's own fields can refer back to it.
    const size_t slot = m_loadObjects.size();
    m_loadClasses.push_back(cls);
    m_loadObjects.push_back(obj);
    m_loadIsClass.push_back(false);
    m_loadIndexOf.emplace(obj, static_cast<uint32_t>(slot));

    // Serialize may read further objects with schemas of their own; restoring the value lets the
    // outer object go on seeing its own.
    const unsigned savedSchema = m_loadSchema;
    m_loadSchema = cls->m_wSchema;
    ++m_depth;
    obj->Serialize(*this);
    --m_depth;
    m_loadSchema = savedSchema;
    if (m_failed) {
        m_loadObjects[slot] = nullptr;
        delete obj;
        return nullptr;
    }
    return obj;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> StoreObjectToBytes(const CObject* obj)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(obj);
    // An empty result means failure, as even a null object is stored as a two-byte tag.
    if (ar.Failed())
        return {};
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

CObject* LoadObjectFromBytes(const uint8_t* data, size_t size, const CRuntimeClass* expected)
{
    CMemFile file;
    if (size && !file.Write(data, size))
        return nullptr;
    // Writing left the position at the end, where there would be nothing to read.
    file.Seek(0);
    CArchive ar(&file, CArchive::load);
    CObject* obj = ar.ReadObject(expected);
    // A null result can mean either a failed load or a stored null object.
    if (ar.Failed()) {
        delete obj;
        return nullptr;
    }
    return obj;
}
