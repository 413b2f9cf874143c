// LZ block compression: a small, fast greedy dictionary coder with run tokens.
//
// Used for Datafile entries of compression type 1, the battle document's
// game-state message and the network session's bulky packets.
//
// Stream = blocks, each "u16 length L (little-endian), then L bytes".  The
// input is cut into blocks of 16384 bytes (the last holds the rest); each
// block is packed or stored, whichever is smaller, and decodes on its own.
//
// Block, first byte = kind:
//   0x80 stored: bytes 1..L-1 are the data as they are.
//   0x40 packed: byte 1 unused; from byte 2 on, groups of a 16-bit control
//        word (high byte first, most significant bit = first item) and the
//        up to 16 items it describes:
//          bit 0: literal   B0
//          bit 1: copy      B0 B1   offset = B0*16 + (B1>>4) (1..4095),
//                                   length = (B1&15) + 3 (3..18), byte by byte
//                                   from output position - offset
//          bit 1: run       0 B1 B2 B3 (B1 < 16, i.e. offset 0)
//                                   B3 repeated B1*256 + B2 + 16 times
//
// The decoders never trust their input: every length, offset and the
// caller's output capacity are checked, and corrupt data gives -1.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kLzBlockSize = 16384;
// LzCompress's output buffer must hold the input length plus this many bytes:
// a block is coded in full before it falls back to being stored.
constexpr size_t kLzCompressSlack = 8;

// Packs `length` bytes.  Returns the packed stream length, or 0 when packing
// does not shrink the data (and for an empty input).  `output` must hold
// length + kLzCompressSlack bytes.
size_t LzCompress(const uint8_t* input, uint8_t* output, size_t length);

// Unpacks a whole stream of `packedLength` bytes into at most
// `outputCapacity` bytes.  Returns the number of bytes written, or -1 when the
// stream is corrupt (truncated block, zero block length, copy before the
// start of its block, output beyond the capacity).  Bytes of `output` past
// the returned length (but within the capacity) may be overwritten: the
// decoder copies in fixed-size pieces where there is room.
int64_t LzDecompress(const uint8_t* packed, uint8_t* output, size_t packedLength, size_t outputCapacity);

// Packs one block of 1 to 16384 bytes into `output` (at least length + 6
// bytes) and returns its length L (packed, or stored as 0x80 + data).
int LzCompressBlock(const uint8_t* input, uint8_t* output, int length);

// Unpacks one block of `blockLength` bytes into at most `outputCapacity`
// bytes (which, as above, it may use beyond what it returns).  Returns the
// bytes written, or -1 when the block is corrupt.
int LzDecompressBlock(const uint8_t* block, uint8_t* output, int blockLength, size_t outputCapacity);

// Match finder over a block of `length` bytes at `position`, with a hash
// table of 4096 entries (0xFFFF = empty) holding one candidate per slot.
// The slot of the three bytes at `position` is set to `position`.  True when
// a match of 3 to 18 bytes at a distance below 4096 was found; then
// *matchLength and *candidate are set.
bool LzFindMatch(const uint8_t* block, int position, int length, uint16_t* hashTable,
                 int* matchLength, int* candidate);
