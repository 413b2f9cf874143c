// Fuzz target: the character map rewriter of the game font.  Whatever the
// bytes hold, it ends, reads inside them, and a font it accepts reads again
// with the arrows where they were put.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/font_remap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> font(data, data + (data ? size : 0));
    std::vector<uint8_t> out;
    std::string error;
    if (!RemapFontCharacters(font, GameFontArrows(), &out, &error)) {
        if (error.empty() || !out.empty()) std::abort();
        return 0;
    }
    // Remapping the written font again changes nothing.
    std::vector<uint8_t> again;
    if (!RemapFontCharacters(out, GameFontArrows(), &again, &error) || again != out) std::abort();
    return 0;
}
