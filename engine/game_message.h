// Game messages: what peers of a network battle send each other.
//
// Every message starts with a header of up to 14 bytes (little-endian):
//   0  u8   type 1..25
//   1  u8   turn stamp: the sender's document turn + 1, mod 256
//   2  u8   sender: player number 1..8 (0 for a machine without a player yet)
//   3  u8   sequence within the sender's turn, 1..63; 0 for the unnumbered
//           types 1, 2, 11, 20, 23, 24 and 25
//   4  u16  first argument (unit id, player number, slot, sequence asked for)
//   6  i32  second argument (x, flag, value, packed length; a chat's text)
//   10 i32  third argument (y, raw length, battle turn)
//   14 ...  packed body of types 1, 3, 4, 5 and 6
// Short types end after byte 10.  Peers rely on this layout byte for byte;
// a change to it is a new protocol version (NetSession::kProtocolVersion).
//
// A battle turn (types 22 and 24) is a turn counted from the start of the
// session without wrapping: 256 times the document turn's wraps, plus the
// document turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum GameMessageType : uint8_t {
    kGmGameState = 1,
    kGmStateRequest = 2,
    kGmBattlefield = 3,
    kGmPlayerRecord = 4,
    kGmUnit = 5,
    kGmEffect = 6,
    kGmResetPlayer = 7,
    kGmRemoveUnit = 8,
    kGmRemoveEffect = 9,
    kGmEndOfTurn = 10,
    kGmResendRequest = 11,
    kGmSelect = 12,
    kGmAttack = 13,
    kGmMove = 14,
    kGmPointOrder = 15,
    kGmPanelItem = 16,
    kGmNothing = 17,
    kGmReaction = 18,
    kGmUnload = 19,
    kGmReject = 20,
    kGmChat = 21,
    // The checksum of the whole battle at the start of a turn (numbered, 14
    // bytes): first argument 0, second the checksum, third the battle turn.
    // Every peer compares each one with its own when the turn it travels in
    // executes.
    kGmChecksum = 22,
    // The host's decision that a player has left (unnumbered): first
    // argument the player, second the first turn without it.
    kGmPlayerLeaves = 23,
    // The sender found the battle out of step (unnumbered, 14 bytes): first
    // argument 0, second the sender's own checksum of the battle turn in the
    // third.  A peer compares it with its own; it ends nothing by itself.
    kGmOutOfStep = 24,
    // A chat line to some players only (unnumbered, sent to each addressee
    // alone): the text from byte 6, as in type 21.  Shown when it arrives,
    // never stored nor executed in a turn.
    kGmPrivateChat = 25,
};

constexpr size_t kGameMessageHeader = 14;
constexpr int kGameMessageTypes = 25;
constexpr int kMaxSequence = 63;

// The length of a message of this type without a body (10 or 14; 4 for the
// type that carries nothing); 0 for a type that does not exist.
size_t GameMessageLength(int type);
// Unnumbered types are never stored in the slot table: 1, 2, 11, 20, 23, 24, 25.
bool IsUnnumberedType(int type);

// Read access to a message's header.  Fields past the end read as 0.
struct GameMessageView {
    const uint8_t* data = nullptr;
    size_t size = 0;

    int Type() const { return size > 0 ? data[0] : 0; }
    int Turn() const { return size > 1 ? data[1] : 0; }
    int Sender() const { return size > 2 ? data[2] : 0; }
    int Sequence() const { return size > 3 ? data[3] : 0; }
    int Arg1() const;
    int32_t Arg2() const;
    int32_t Arg3() const;
    // Well formed: a known type at least its own length long, a sender of
    // 0..8, and for numbered types a sequence of 1..63.
    bool IsWellFormed() const;
};

// A message of `type` with its arguments and an empty stamp (turn, sender
// and sequence are set when it is sent), its length GameMessageLength(type).
std::vector<uint8_t> MakeGameMessage(int type, int arg1 = 0, int32_t arg2 = 0, int32_t arg3 = 0);

// The text of a chat line (types 21 and 25): from byte 6 to its terminator
// or the message's end, at most kMaxChatText characters.
constexpr size_t kMaxChatText = 200;
std::string ChatMessageText(const uint8_t* msg, size_t size);
