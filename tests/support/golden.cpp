/*
 * Compares a surface with a stored picture, or rewrites the picture when the environment asks. A
 * failed assert or the skip returns from this function only, so the caller's later statements
 * still run.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/display.h"
#include "support/png_read.h"

void ExpectMatchesGolden(const plat::Surface& surface, const std::string& golden, const std::string& actual)
{
    if (const char* update = std::getenv("GRIMVAST_UPDATE_GOLDEN"); update && *update == '1') {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        ASSERT_TRUE(surface.SaveToPng(golden));
        GTEST_SKIP() << "golden image written to " << golden;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> want = ReadPngRgb(golden, &w, &h);
    ASSERT_FALSE(want.empty()) << "cannot read " << golden;
    // The loops below use one width and height for both pictures, so the sizes must agree first.
    ASSERT_EQ(w, surface.Width());
    ASSERT_EQ(h, surface.Height());
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Three bytes a pixel, row by row: with w = 10, pixel (2, 1) starts at byte 36.
            const uint8_t* p = &want[(static_cast<size_t>(y) * w + x) * 3];
            if (surface.PixelRgb(x, y) != (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])) ++differing;
        }
    if (differing) surface.SaveToPng(actual);
    EXPECT_EQ(differing, 0) << "see " << actual;
}
