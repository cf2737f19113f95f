// Writing an 8-bit grey-level picture as a PNG file (libpng).
#pragma once

#include <cstdint>
#include <string>

// Writes width x height grey values (row by row, row 0 at the top) to path.
// Returns an empty string on success, otherwise what went wrong.
std::string WriteGreyPng(const std::string& path, int width, int height, const std::uint8_t* grey);
