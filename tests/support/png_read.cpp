/*
 * Decodes in two steps with libpng's simplified API: the header gives the size, then the pixels
 * fill a buffer of that size.
 */
#include "support/png_read.h"

#include <png.h>

#include <cstring>

std::vector<uint8_t> ReadPngRgb(const std::string& path, int* w, int* h)
{
    std::vector<uint8_t> out;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.resize(PNG_IMAGE_SIZE(image));
    // When only the pixels fail, the size is still reported.
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) out.clear();
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    png_image_free(&image);
    return out;
}
