/*
 * Builds, checks and reads the byte layout of battle messages. GameMessageLength decides the size
 * for both sides: MakeGameMessage allocates that many bytes and writes the arguments that fit, and
 * IsWellFormed refuses anything shorter. New messages have zeros in bytes 1 to 3, so a numbered
 * one passes IsWellFormed only once its sequence is set.
 */
#include "engine/game_message.h"

namespace {

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

size_t GameMessageLength(int type)
{
    switch (type) {
    case kGmResendRequest:
    case kGmSelect:
    case kGmReaction:
    case kGmUnload:
    case kGmReject:
    case kGmChat:
    case kGmPrivateChat:
    case kGmPlayerLeaves:
        return 10;
    case kGmNothing:
        return 4;
    default:
        // The remaining known types take the full header: 13 gives 14, while 0 and 26 give 0.
        return type >= 1 && type <= kGameMessageTypes ? kGameMessageHeader : 0;
    }
}

bool IsUnnumberedType(int type)
{
    return type == kGmGameState || type == kGmStateRequest || type == kGmResendRequest ||
           type == kGmReject || type == kGmPlayerLeaves || type == kGmOutOfStep || type == kGmPrivateChat;
}

int GameMessageView::Arg1() const
{
    // Each argument needs its last byte present, so a 4-byte message reads as 0 throughout.
    return size >= 6 ? data[4] | data[5] << 8 : 0;
}

int32_t GameMessageView::Arg2() const
{
    return size >= 10 ? static_cast<int32_t>(Le32(data + 6)) : 0;
}

int32_t GameMessageView::Arg3() const
{
    return size >= 14 ? static_cast<int32_t>(Le32(data + 10)) : 0;
}

bool GameMessageView::IsWellFormed() const
{
    const size_t need = GameMessageLength(Type());
    if (need == 0 || size < need) return false;
    if (Sender() > 8) return false;
    if (!IsUnnumberedType(Type()) && (Sequence() < 1 || Sequence() > kMaxSequence)) return false;
    return true;
}

std::vector<uint8_t> MakeGameMessage(int type, int arg1, int32_t arg2, int32_t arg3)
{
    std::vector<uint8_t> m(GameMessageLength(type));
    // An unknown type gives an empty vector, which has no m[0] to write.
    if (m.empty()) return m;
    m[0] = static_cast<uint8_t>(type);
    if (m.size() >= 6) {
        m[4] = static_cast<uint8_t>(arg1 & 0xFF);
        m[5] = static_cast<uint8_t>(arg1 >> 8 & 0xFF);
    }
    if (m.size() >= 10) Put32(m.data() + 6, static_cast<uint32_t>(arg2));
    if (m.size() >= 14) Put32(m.data() + 10, static_cast<uint32_t>(arg3));
    return m;
}

std::string ChatMessageText(const uint8_t* msg, size_t size)
{
    std::string text;
    // A null msg, or one of six bytes or less, gives an empty text.
    for (size_t i = 6; msg && i < size && msg[i] != 0 && text.size() < kMaxChatText; ++i)
        text.push_back(static_cast<char>(msg[i]));
    return text;
}
