/*
 * Builds network messages from a fixed header and a body that is LZ-packed when possible, and
 * takes them apart again. On receipt, LoadPackedMessage gets the body from UnpackMessageBody,
 * which checks both size fields before decoding, and wraps it in a memory archive for the caller's
 * function. Building and unpacking share only the header layout, so a change to one must be
 * matched in the other.
 */
#include "engine/packed_message.h"

#include "engine/archive.h"
#include "engine/lz.h"

namespace {

void PutU32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t GetU32(const uint8_t* p)
{
    // Only the top byte needs the cast: as an int, a value of 128 or more shifted by 24 would
    // reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::vector<uint8_t> BuildPackedMessage(uint8_t type, uint16_t argument, const uint8_t* raw,
                                        size_t rawLength)
{
    std::vector<uint8_t> message(kPackedMessageHeader + rawLength + kLzCompressSlack);
    message[0] = type;
    message[4] = static_cast<uint8_t>(argument);
    message[5] = static_cast<uint8_t>(argument >> 8);
    uint8_t* body = message.data() + kPackedMessageHeader;
    size_t stored = rawLength > 0 ? LzCompress(raw, body, rawLength) : 0;
    // A result of 0 means no packed form to use, so the raw bytes overwrite the body and both size
    // fields match. A 100-byte body packed to 60 gives sizes 60 and 100 and a 74-byte message.
    if (stored == 0) {
        stored = rawLength;
        for (size_t i = 0; i < rawLength; ++i)
            body[i] = raw[i];
    }
    PutU32(message.data() + 6, static_cast<uint32_t>(stored));
    PutU32(message.data() + 10, static_cast<uint32_t>(rawLength));
    message.resize(kPackedMessageHeader + stored);
    return message;
}

uint16_t PackedMessageArgument(const uint8_t* message, size_t length)
{
    if (!message || length < kPackedMessageHeader)
        return 0;
    return static_cast<uint16_t>(message[4] | (message[5] << 8));
}

bool UnpackMessageBody(const uint8_t* message, size_t length, size_t maxRaw,
                       std::vector<uint8_t>& raw)
{
    raw.clear();
    if (!message || length < kPackedMessageHeader)
        return false;
    const uint32_t stored = GetU32(message + 6);
    const uint32_t rawLength = GetU32(message + 10);
    // The length test above keeps this subtraction from wrapping. Checking maxRaw here bounds the
    // allocation below.
    if (stored != length - kPackedMessageHeader || rawLength == 0 || rawLength > maxRaw)
        return false;
    const uint8_t* body = message + kPackedMessageHeader;
    if (stored == rawLength) {
        raw.assign(body, body + stored);
        return true;
    }
    // The decoder may write past what it returns, within its capacity.
    raw.resize(static_cast<size_t>(rawLength) + 16);
    if (LzDecompress(body, raw.data(), stored, raw.size()) != static_cast<int64_t>(rawLength)) {
        raw.clear();
        return false;
    }
    raw.resize(rawLength);
    return true;
}

bool LoadPackedMessage(const uint8_t* message, size_t length, size_t maxRaw,
                       const std::function<void(CArchive&)>& load)
{
    std::vector<uint8_t> raw;
    if (!UnpackMessageBody(message, length, maxRaw, raw))
        return false;
    CMemFile file;
    file.Attach(raw.data(), raw.size());
    CArchive ar(&file, CArchive::load);
    int32_t version = 0;
    ar >> version;
    // Another version holds nothing this program can read; refusing it keeps
    // the archive version that later loads go by.
    bool ok = !ar.Failed() && version == 1;
    if (ok) {
        // The version must be set before the call, because loaders such as CPal::Serialize consult
        // it. After success it stays set.
        const int32_t previousVersion = g_archiveVersion;
        g_archiveVersion = version;
        load(ar);
        ok = !ar.Failed();
        if (!ok)
            g_archiveVersion = previousVersion;
    }
    file.Detach();
    return ok;
}
