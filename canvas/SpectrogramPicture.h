// The grey-level time-frequency picture as the main canvas draws it, without
// any toolkit: the same geometry, the same bilinear interpolation of the
// decibel matrix and the same grey levels, so that the canvas and the
// command line (PNG files) cannot drift apart.
#pragma once

#include <cstdint>
#include <vector>

// A decibel spectrogram and how to show it.
struct SpectrogramView {
    const double* matrix = nullptr;  // K columns of H values, column k at k*H
    int columns = 0;                 // K
    int rows = 0;                    // H
    int sampleRate = 0;              // Hz
    int hop = 0;                     // samples between slices
    int lowHz = 0, highHz = 0;       // frequency range shown
    double dBLow = 0.0, dBHigh = 0.0;  // level range: dBLow and below black, dBHigh and above white
};

// The grey pixels of a plot area of plotWidth x plotHeight pixels: `width`
// columns (the slices' centres span K*hop of the frame's K*hop + 2*H
// samples, so the picture is narrower than the plot area) starting `margin`
// pixels into the plot area, `height` = plotHeight rows, row 0 at the top
// (the highest frequency).  The canvas puts pixel (i, r) at
// (x0 + margin + i, y0 + 1 + r) of a plot area whose top left corner is
// (x0, y0).
struct GreyPicture {
    int width = 0;
    int height = 0;
    int margin = 0;
    int lowHz = 0, highHz = 0;  // the range drawn (clipped to 0..fs/2)
    std::vector<std::uint8_t> grey;  // width * height, row by row
};

// Picture columns the slices' centres span in a plot area plotWidth wide:
// K·hop of the K·hop + 2·H samples of the frame, so the picture is narrower
// than the plot area and centred in it (0 when nothing can be drawn).
int SpectrogramColumns(int sliceCount, int hop, int binCount, int plotWidth);

// Grey value of a level: low (and below) black, high (and above) white.
class GreyScale {
public:
    GreyScale(double low, double high)
        : m_low(low), m_high(high), m_scale(high != low ? 255.0 / (high - low) : 0.0)
    {
    }
    std::uint8_t operator()(double v) const;

private:
    double m_low, m_high, m_scale;
};

// Renders the picture.  False (and an empty picture) when there is nothing
// to draw: no matrix, an empty plot area or frequency range, or a sample
// rate, hop or size that is not positive.  Works on up to `threads`
// threads; the pixels do not depend on their number.
bool RenderGreyPicture(const SpectrogramView& view, int plotWidth, int plotHeight,
                       GreyPicture& picture, int threads = 1);
