// Character remapping inside a TrueType font file, for the game font the
// data generator writes.  The game's captions are 8-bit text in the Windows
// code page, and the control panel's list buttons use the bytes 0xE1 (up)
// and 0xE0 (down) as arrow characters of the game font; the font we ship
// is a stock sans face, so its characters U+00E1 and U+00E0 are made to
// show the face's own triangle glyphs.
//
// Only the character map ('cmap') changes: its Unicode subtables (formats 4
// and 12) are read whole, the remapped characters take the glyph of their
// source character, and the subtables are written back; other subtables,
// every other table and the table order stay as they were, and the table
// and file checksums are made right again.  The input is read with every
// offset checked: a file that is not a font with such a map comes back as
// an error, never as a half-changed font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CharacterRemap {
    uint32_t character;   // the character whose glyph is replaced
    uint32_t glyphOf;     // the character whose glyph it shows instead
};

// Up at 0xE1, down at 0xE0: the black up- and down-pointing triangles.
const std::vector<CharacterRemap>& GameFontArrows();

// The font with `remaps` applied to every Unicode subtable of its character
// map; false with the reason in *error when the bytes are not a TrueType
// font with a readable format 4 or 12 Unicode subtable, or when a source
// character has no glyph.
bool RemapFontCharacters(const std::vector<uint8_t>& font, const std::vector<CharacterRemap>& remaps,
                         std::vector<uint8_t>* out, std::string* error);
