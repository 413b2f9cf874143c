// Fuzz target for the player record message (type 4): the bytes are the
// whole message.  A refused message changes neither the record nor the
// archive version; an accepted one gives a record within bounds that travels
// again unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/archive.h"
#include "engine/packed_message.h"
#include "engine/palette.h"
#include "fuzz/fuzz_files.h"
#include "units/player.h"

namespace {

std::vector<uint8_t> Stored(const CPlayer& p)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        const_cast<CPlayer&>(p).Serialize(ar);
    }
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    static const bool ready = (BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F), true);
    (void)ready;
    g_archiveVersion = 1;

    // An exactly sized copy, so that the sanitizers see any stray read.
    std::vector<uint8_t> message(data, data + size);
    CPlayer record;
    const std::vector<uint8_t> before = Stored(record);
    if (!record.LoadFromMessage(message.data(), message.size())) {
        if (g_archiveVersion != 1 || Stored(record) != before)
            std::abort();
        return 0;
    }
    const int number = PackedMessageArgument(message.data(), message.size());
    if (number < 1 || number > 8)
        std::abort();
    if (record.GetName().size() > 16 || record.faction < 0 || record.faction > 6 ||
        record.script.size() > 64 || record.script_pos < 0 ||
        (record.script_pos > 0 && static_cast<size_t>(record.script_pos) >= record.script.size()))
        std::abort();

    const std::vector<uint8_t> again = record.BuildRecordMessage(number);
    CPlayer copy;
    if (!copy.LoadFromMessage(again.data(), again.size()) || Stored(copy) != Stored(record))
        std::abort();
    g_archiveVersion = 1;
    return 0;
}
