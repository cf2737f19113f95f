/*
 * Turns a pointer position on a drawn picture into a sample, a spectrum bin or a spectrogram cell,
 * and formats the values found there. The three lookups take off the inset, return nullopt for
 * points outside the plot and for unusable sizes or rates, and only then divide. The spectrogram
 * lookup gets its column count from SpectrogramColumns, which RenderGreyPicture uses too, so both
 * agree on where the slices lie. No state is kept between calls.
 */
#include "canvas/CursorReadout.h"
#include "canvas/SpectrogramPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace readout {

namespace {

constexpr int kInset = 2;  // the plot area starts at (2, 2)

// The locale's decimal separator must not change the texts.
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0)
{
    char text[96];
    // printf ignores surplus arguments, so formats with one or two numbers work as well. The
    // replacement below hits every comma, so a format must contain none of its own.
    std::snprintf(text, sizeof text, format, a, b, c);
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

// Halves round up and the result is held in 0..last: with last = 9, 2.5 gives 3 and 9.7 gives 9.
// `last` must not be negative.
int Nearest(double v, int last) { return std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, last); }

}  // namespace

std::optional<WaveformPoint> WaveformAt(int x, int pictureWidth, int count, const SampleScale& scale)
{
    const int w = pictureWidth - 2 * kInset;
    const int column = x - kInset;
    if (w <= 0 || count <= 0 || column < 0 || column >= w || scale.sampleRate <= 0)
        return std::nullopt;
    // Column c covers samples [c·count/w, (c + 1)·count/w): take its middle.
    const int index = std::min(static_cast<int>((column + 0.5) * count / w), count - 1);
    // Added up in double, so a long recording cannot overflow an int. With firstSample 44100, step
    // 100 and rate 44100, index 10 is position 45100, or 1.023 s.
    const double position = static_cast<double>(scale.firstSample) + static_cast<double>(index) * scale.sampleStep;
    return WaveformPoint{index, position / scale.sampleRate};
}

std::optional<SpectrumPoint> SpectrumAt(int x, int pictureWidth, int binCount, int lowBin, int highBin,
                                        int32_t sampleRate)
{
    const int w = pictureWidth - 2 * kInset;
    const int column = x - kInset;
    if (w <= 0 || binCount <= 0 || highBin <= lowBin || column < 0 || column >= w || sampleRate <= 0)
        return std::nullopt;
    // The line joins bin i at column (i − lowBin)·w/(highBin − lowBin).
    const double bins = static_cast<double>(highBin - lowBin) / w;
    // Bins 0 to 512 over 256 columns make 2 bins per column, so column 10 gives bin 20.
    const int bin = static_cast<int>(std::floor(lowBin + column * bins + 0.5));
    // highBin may lie beyond the spectrum; columns that fall past its last bin then give no
    // readout.
    if (bin < 0 || bin >= binCount || bin > highBin)
        return std::nullopt;
    return SpectrumPoint{bin, bin * (sampleRate * 0.5 / binCount)};
}

std::optional<PicturePoint> PictureAt(int x, int y, int pictureWidth, int pictureHeight, const PictureShape& shape,
                                      const SampleScale& scale)
{
    const int w = pictureWidth - 2 * kInset;
    const int h = pictureHeight - 2 * kInset;
    const int rate = scale.sampleRate;
    const int K = shape.sliceCount, H = shape.binCount;
    if (w <= 0 || h <= 0 || K <= 0 || H <= 0 || shape.hop <= 0 || rate <= 0)
        return std::nullopt;
    // The same limits as in RenderGreyPicture, integer halving included; a different clamp would
    // shift each frequency read from the picture.
    const int fHi = std::min(shape.highHz, rate / 2);
    const int fLo = std::max(shape.lowHz, 0);
    if (shape.lowHz >= shape.highHz || fLo >= fHi)
        return std::nullopt;
    const int cols = ::SpectrogramColumns(K, shape.hop, H, w);
    if (cols <= 0)
        return std::nullopt;
    const int margin = (w - cols) / 2;
    // Column i of the picture is drawn at x = 2 + margin + i, row j (bin
    // rows from the bottom) at y = 2 + h − j.
    const int i = x - kInset - margin;
    // Rows count upwards: with h = 100, y = 102 is row 0 and y = 3 is row 99.
    const int j = kInset + h - y;
    if (i < 0 || i >= cols || j < 0 || j >= h)
        return std::nullopt;
    const double slicesPerColumn = static_cast<double>(K) / cols;
    const double hzPerBin = rate * 0.5 / H;
    const double binsPerRow = (static_cast<double>(fHi - fLo) / h) / hzPerBin;
    PicturePoint p;
    // The renderer blends two neighbouring slices, while the readout picks the closer one. With
    // 100 slices on 80 columns, column 3 lies at 3.75 and gives slice 4.
    p.slice = Nearest(i * slicesPerColumn, K - 1);
    p.bin = Nearest(j * binsPerRow + fLo / hzPerBin, H - 1);
    // Slice k covers frame samples [k·hop, k·hop + 2H): its centre is H on.
    const double centre = static_cast<double>(scale.firstSample) + static_cast<double>(p.slice) * shape.hop + H;
    p.seconds = centre / rate;
    p.hz = p.bin * hzPerBin;
    return p;
}

std::string FormatPicture(const PicturePoint& point, double dB)
{
    return Format("%.3f s   %.1f Hz   %.1f dB", point.seconds, point.hz, dB);
}

std::string FormatWaveform(const WaveformPoint& point, double value)
{
    return Format("%.3f s   value %.0f", point.seconds, value);
}

std::string FormatSpectrum(const SpectrumPoint& point, double dB) { return Format("%.1f Hz   %.1f dB", point.hz, dB); }

}  // namespace readout
