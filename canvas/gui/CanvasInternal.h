// Helpers shared by the canvas source files (not part of the canvas API).
#pragma once

#include <cmath>
#include <cstdint>

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/string.h>

namespace canvas_detail {

// Every content is drawn inside the rectangle (2, 2) - (W - 2, H - 2).
constexpr int kInset = 2;

// A pixel coordinate from a computed value: truncated toward zero and kept
// inside the 16-bit range, so that extreme or undefined values (a flat scale,
// -inf dB) still give a drawable coordinate.
inline int ToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -32768.0)
        return -32768;
    if (v >= 32767.0)
        return 32767;
    return static_cast<int>(v);
}

inline int64_t ClampToInt(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return v;
}

// Lines and fills land on whole pixels (no anti-aliasing), so bands, marks
// and the plot area keep exact grey levels.
inline void UseCrispLines(wxDC& dc)
{
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

// The program's texts are UTF-8 in the source.
inline wxString U8(const char* text) { return wxString::FromUTF8(text); }

inline void LogLine(const char* text) { wxLogMessage("%s", U8(text)); }

}  // namespace canvas_detail
