// Pixel-for-pixel comparison of a surface with a golden picture kept beside
// the tests.  With GRIMVAST_UPDATE_GOLDEN=1 the picture is written instead
// and the test is skipped; on a difference the surface is saved as `actual`
// and the test fails naming it.
#pragma once

#include <string>

namespace plat {
class Surface;
}

void ExpectMatchesGolden(const plat::Surface& surface, const std::string& golden, const std::string& actual);
