#include "analysis/cli/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

std::string WriteGreyPng(const std::string& path, int width, int height, const std::uint8_t* grey)
{
    if (width <= 0 || height <= 0 || grey == nullptr) return "empty picture";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return "cannot create " + path;
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png) return "cannot write " + path + ": out of memory";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot write " + path + ": out of memory";
    }
    // Nothing below owns a resource that a longjmp would skip: the file
    // is closed by its holder, the structures on both paths.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "cannot write " + path + ": " + (error.empty() ? "libpng failed" : error);
    }
    png_init_io(png, file.get());
    // Speed over size: these are pictures of one run among many.
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int r = 0; r < height; ++r)
        png_write_row(png, grey + static_cast<std::size_t>(r) * width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return "cannot write " + path;
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0) return "cannot write " + path;
    return {};
}
