// Object archives and memory files in the class library's byte format.
//
// Everything the game stores or sends as objects (Datafile entries, battle
// files, network packets) is written through CArchive over a CMemFile.  The
// byte layout is fixed and little-endian, independent of struct layout:
//   integers      8/16/32 bits, little-endian (int and long as 32 bits)
//   float/double  IEEE-754, 4/8 bytes
//   strings       u8 length; or 0xFF + u16 length; or 0xFF 0xFFFF + u32 length;
//                 then the bytes (8-bit, Windows-1252)
//   objects       0x0000 null; 0xFFFF new class: u16 schema, u16 name length,
//                 name, then the object's Serialize; 0x8000|index for a later
//                 object of a known class; a plain index (< 0x7FFF) refers back
//                 to an object already in the archive; 0x7FFF + u32 escapes a
//                 large index (with bit 31 set for a class index).
// Indexes count classes and objects in one sequence from 1.
//
// Reading never goes past the end of the data: a short or corrupt archive sets
// a sticky error (Failed()) and further reads yield zeros; nothing throws.
// An object record that cannot be read (unknown class name, wrong schema, a
// class that is not the one expected, a bad index) also fails the archive,
// since the bytes of the object that follow could not be skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CArchive;
class CObject;

// The global archive version: every Serialize loads its fields only when it is 1.
extern int32_t g_archiveVersion;

// Run-time class record: name, object size, schema, factory and base class.
// Classes that share one C++ type (the module classes) give a factory that
// takes the record instead: m_pfnCreateOfClass, used when set.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    unsigned m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;
    CObject* (*m_pfnCreateOfClass)(const CRuntimeClass* cls) = nullptr;

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // The registered class of that exact name, or null.
    static const CRuntimeClass* FromName(const char* name);
    static void Register(const CRuntimeClass* cls);
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* cls) const;
    static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

// In the class body of a class that archives itself.
#define DECLARE_SERIAL(cls)                                              \
public:                                                                  \
    static const CRuntimeClass class##cls;                               \
    const CRuntimeClass* GetRuntimeClass() const override;               \
    static CObject* CreateObject();

// In the class's .cpp file.  Registers the class by name at start-up.
#define IMPLEMENT_SERIAL(cls, base, schema)                              \
    CObject* cls::CreateObject() { return new cls; }                     \
    const CRuntimeClass cls::class##cls = {#cls, (int)sizeof(cls), (schema), \
                                           &cls::CreateObject, RUNTIME_CLASS(base), nullptr}; \
    const CRuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; } \
    static const bool cls##_registered = (CRuntimeClass::Register(&cls::class##cls), true);

// A growable block of memory read and written like a file.  A buffer handed
// over with Attach is not owned: Detach gives it back to the caller.  An
// attached buffer with growBytes 0 is fixed in size (reads start over its
// whole length); with growBytes > 0 the file starts empty and, when it must
// grow, moves to a buffer of its own (the caller's buffer is left alone).
// Detach on a file that owns its buffer hands over a malloc'd block (free()).
class CMemFile {
public:
    explicit CMemFile(size_t growBytes = 1024);
    CMemFile(const CMemFile&) = delete;
    CMemFile& operator=(const CMemFile&) = delete;
    ~CMemFile();

    void Attach(uint8_t* buffer, size_t length, size_t growBytes = 0);
    uint8_t* Detach();              // returns the buffer; the file is empty afterwards

    size_t Read(void* out, size_t count);     // bytes read (fewer at the end)
    bool Write(const void* data, size_t count); // false when an attached buffer cannot grow
    size_t Seek(size_t position);             // clamped to the length
    size_t GetPosition() const { return m_position; }
    size_t GetLength() const { return m_length; }
    void SetLength(size_t length);
    const uint8_t* GetBuffer() const { return m_buffer; }
    uint8_t* GetBuffer() { return m_buffer; }

private:
    bool Grow(size_t needed);
    uint8_t* m_buffer = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    size_t m_position = 0;
    size_t m_growBytes;
    bool m_owned = true;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    CArchive(CMemFile* file, Mode mode);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    // Sticky: set by a short read, a corrupt record or a failed write.
    bool Failed() const { return m_failed; }
    void SetFailed() { m_failed = true; }
    // A store made only to compare the state of two machines (a checksum,
    // never a file or a message): writers leave out, as zeros, what belongs
    // to one machine's view of it (scroll, fog, what was drawn).
    void SetComparing(bool on) { m_comparing = on; }
    bool IsComparing() const { return m_comparing; }
    CMemFile* GetFile() const { return m_file; }
    // Schema of the object being loaded (from its class record).
    unsigned GetObjectSchema() const { return m_loadSchema; }

    void Write(const void* data, size_t count);
    // Reads exactly count bytes or fails (and zero-fills the rest).
    bool Read(void* out, size_t count);
    void Flush() {}

    CArchive& operator<<(uint8_t v);
    CArchive& operator<<(int8_t v) { return *this << static_cast<uint8_t>(v); }
    CArchive& operator<<(char v) { return *this << static_cast<uint8_t>(v); }
    CArchive& operator<<(uint16_t v);
    CArchive& operator<<(int16_t v) { return *this << static_cast<uint16_t>(v); }
    CArchive& operator<<(uint32_t v);
    CArchive& operator<<(int32_t v) { return *this << static_cast<uint32_t>(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const std::string& s);

    CArchive& operator>>(uint8_t& v);
    CArchive& operator>>(int8_t& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(uint16_t& v);
    CArchive& operator>>(int16_t& v);
    CArchive& operator>>(uint32_t& v);
    CArchive& operator>>(int32_t& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& s);

    // Object records.  WriteObject(nullptr) writes the null tag.
    void WriteObject(const CObject* obj);
    // The same for an object that stands in for `identity` (a record made
    // on the fly for a value): a second write of the same identity is a
    // back reference, whatever the address of the stand-in.
    void WriteObject(const CObject* obj, const void* identity);
    // Null for the null tag, an unknown class, a class that is not derived
    // from `expected` (when given) or a corrupt record (all but the null tag
    // also fail the archive).  The caller owns a new object; a back reference
    // returns the object read earlier in this archive (owned by whoever took
    // it first).  A new object whose own Serialize fails is deleted and null
    // is returned.
    CObject* ReadObject(const CRuntimeClass* expected = nullptr);
    // True when the next object record starts a new object, which the
    // caller of ReadObject then owns; false for a back reference, the null
    // tag or too few bytes left.
    bool NextObjectIsNew() const;
    // The caller deleted an object ReadObject returned: later references
    // to it read as null instead of reaching freed memory.
    void ForgetLoadedObject(const CObject* obj);

private:
    void WriteClass(const CRuntimeClass* cls);
    // Reads an object tag; returns the class of a new object, or null with
    // *objectIndex set for a reference (0 = the null object).
    const CRuntimeClass* ReadClass(uint32_t* objectIndex);
    bool TakeIndex();

    CMemFile* m_file;
    Mode m_mode;
    bool m_failed = false;
    bool m_comparing = false;
    unsigned m_loadSchema = 0;
    uint32_t m_mapCount = 1;   // next index handed out (0 is the null object)
    std::unordered_map<const void*, uint32_t> m_storeMap;  // classes and objects written
    std::vector<const void*> m_loadClasses;  // by index: class record or null
    std::vector<CObject*> m_loadObjects;     // by index: object or null
    std::vector<bool> m_loadIsClass;
    // The load indices of each object read, so that forgetting one does not
    // scan them all.
    std::unordered_multimap<const CObject*, uint32_t> m_loadIndexOf;
    int m_depth = 0;   // nesting of ReadObject, bounded against hostile data
};

// Convenience: archive an object into a fresh memory file, or read one back.
std::vector<uint8_t> StoreObjectToBytes(const CObject* obj);
CObject* LoadObjectFromBytes(const uint8_t* data, size_t size, const CRuntimeClass* expected = nullptr);
