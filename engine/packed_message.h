// Network messages that carry an archived body (game state, grid, player
// record, unit, effect).  Layout, little-endian:
//   0   u8   type
//   1   u8   turn stamp   (bytes 1..3 are filled in by the network
//   2   u8   sender        session when it sends the message)
//   3   u8   sequence
//   4   u16  argument (player number, unit id, slot)
//   6   u32  stored size: the body's bytes in the message
//   10  u32  raw size: the body's bytes once unpacked
//   14  the body: LZ blocks, or the raw bytes themselves when packing did
//       not shrink them (stored size = raw size)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CArchive;

constexpr size_t kPackedMessageHeader = 14;

// The whole message for a body of `rawLength` bytes, packed when that makes
// it smaller; the header bytes 1..3 are 0.
std::vector<uint8_t> BuildPackedMessage(uint8_t type, uint16_t argument, const uint8_t* raw,
                                        size_t rawLength);

// The 16-bit argument (0 for a message shorter than the header).
uint16_t PackedMessageArgument(const uint8_t* message, size_t length);

// The unpacked body of a message.  False, `raw` empty, when the message is
// shorter than its header, holds anything but exactly the header and the
// stored bytes, names a raw size of 0 or above `maxRaw`, or does not unpack
// to exactly the raw size.
bool UnpackMessageBody(const uint8_t* message, size_t length, size_t maxRaw,
                       std::vector<uint8_t>& raw);

// Unpacks the body (as UnpackMessageBody), reads its leading int32 archive
// version and, when that is 1, sets the global archive version to it and
// hands the archive over the rest to `load`.  True when everything read
// whole.  A refused message (another version, or a body that cannot be
// unpacked) leaves the global archive version as it was, and so does one
// that `load` could not read whole.
bool LoadPackedMessage(const uint8_t* message, size_t length, size_t maxRaw,
                       const std::function<void(CArchive&)>& load);
