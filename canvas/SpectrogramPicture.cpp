/*
 * Renders a matrix of dB values, one run of bins per time slice, into an 8-bit grey picture.
 * RenderGreyPicture checks and clamps the view, gets the drawn width from SpectrogramColumns, and
 * works out once which bins each row blends. It then fills the columns in parallel chunks: each
 * column blends two slices, then each row blends two bins of that result, and GreyScale turns the
 * value into a grey level.
 */
#include "canvas/SpectrogramPicture.h"

#include <algorithm>
#include <cstddef>

#include "analysis/ParallelFor.h"

namespace {

// One picture row: the bin below it, the next bin and the weight between.
struct RowTap {
    int bin;
    int next;
    // Share of `next`, from 0 up to but not including 1; 0 takes `bin` alone.
    double weight;
};

}  // namespace

// NaN gives 0 in all three branches. Limits are tested before the cast, because converting a
// double outside 0..255 to a byte is undefined.
std::uint8_t GreyScale::operator()(double v) const
{
    if (m_high > m_low) {
        if (!(v > m_low))  // also NaN
            return 0;
        if (v >= m_high)
            return 255;
        const double g = (v - m_low) * m_scale;
        return g >= 255.0 ? 255 : static_cast<std::uint8_t>(g);
    }
    if (m_high == m_low)
        return v > m_low ? 255 : 0;
    const double g = (v - m_low) * m_scale;  // inverted scale
    if (!(g > 0.0))
        return 0;
    return g >= 255.0 ? 255 : static_cast<std::uint8_t>(g);
}

int SpectrogramColumns(int sliceCount, int hop, int binCount, int plotWidth)
{
    if (sliceCount <= 0 || hop <= 0 || binCount < 0 || plotWidth <= 0)
        return 0;
    const std::int64_t span = static_cast<std::int64_t>(sliceCount) * hop;
    // The last slice reaches past its hop, so the slices get only their share of the width: 100
    // slices, hop 256, 512 bins and width 800 give 25600 * 800 / 26624 = 769 columns. The product
    // needs 64 bits. A narrow plot can yield 0, which callers must check.
    return static_cast<int>(span * plotWidth / (span + 2 * static_cast<std::int64_t>(binCount)));
}

// Per-row bin indices and weights and per-column slice indices and weights
// are computed once; each column first blends its two slices over the bins
// in view.
bool RenderGreyPicture(const SpectrogramView& view, int plotWidth, int plotHeight,
                       GreyPicture& picture, int threads)
{
    // Reset first, so a call that returns false leaves an empty picture and not the previous one.
    picture = GreyPicture{};
    int fHi = view.highHz, fLo = view.lowHz;
    const int K = view.columns, H = view.rows;
    if (plotWidth <= 0 || plotHeight <= 0 || fLo >= fHi || !view.matrix || K <= 0 || H <= 0 ||
        view.sampleRate <= 0 || view.hop <= 0)
        return false;
    fHi = std::min(fHi, view.sampleRate / 2);
    fLo = std::max(fLo, 0);
    if (fLo >= fHi)
        return false;
    const int cols = SpectrogramColumns(K, view.hop, H, plotWidth);
    if (cols <= 0)
        return false;
    const int h = plotHeight;
    const double slicesPerColumn = static_cast<double>(K) / cols;
    const double hzPerBin = view.sampleRate * 0.5 / H;
    const double binsPerRow = (static_cast<double>(fHi - fLo) / h) / hzPerBin;
    const double firstBin = fLo / hzPerBin;

    std::vector<RowTap> rows(static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j) {
        // At 16000 Hz with 400 bins a bin is 20 Hz wide; 0 to 4000 Hz on 160 rows is 1.25 bins per
        // row, so row 3 lies at 3.75: bin 3, next 4, weight 0.75.
        const double c = j * binsPerRow + firstBin;
        int b = static_cast<int>(c);
        double weight = c - b;
        if (b >= H - 1) {
            b = H - 1;
            weight = 0.0;
        }
        rows[j] = {b, std::min(b + 1, H - 1), weight};
    }
    // Bins never decrease from row to row, so the first and last rows bound all the bins that
    // `blend` must hold.
    const int binFirst = rows.front().bin;
    const int binLast = rows.back().next;

    picture.width = cols;
    picture.height = h;
    picture.margin = (plotWidth - cols) / 2;
    picture.lowHz = fLo;
    picture.highHz = fHi;
    picture.grey.assign(static_cast<std::size_t>(cols) * h, 0);
    const GreyScale grey(view.dBLow, view.dBHigh);
    // Below 65536 pixels the work stays in one part.
    const int parts = static_cast<std::size_t>(cols) * h < (1u << 16) ? 1 : threads;
    // Chunks share `rows` read-only, own their `blend` and write separate columns, so they need no
    // lock. The lambda refers to locals, so all chunks must finish before this call returns.
    ParallelChunks(static_cast<std::size_t>(cols), parts, [&](int, std::size_t begin, std::size_t end) {
        std::vector<double> blend(static_cast<std::size_t>(H));
        for (std::size_t column = begin; column < end; ++column) {
            const int i = static_cast<int>(column);
            const double v = i * slicesPerColumn;
            const int A = std::min(static_cast<int>(v), K - 1);
            // At the last slice both indices are K - 1, which keeps the read inside the matrix.
            const int D = std::min(A + 1, K - 1);
            const double a = std::clamp(v - A, 0.0, 1.0);
            const double* sliceA = view.matrix + static_cast<std::size_t>(A) * H;
            const double* sliceD = view.matrix + static_cast<std::size_t>(D) * H;
            for (int b = binFirst; b <= binLast; ++b)
                blend[b] = sliceA[b] + a * (sliceD[b] - sliceA[b]);
            for (int j = 0; j < h; ++j) {
                const RowTap& t = rows[j];
                const double value = blend[t.bin] + t.weight * (blend[t.next] - blend[t.bin]);
                // The top row is stored first, so row 0, the lowest frequency, goes to line h - 1.
                picture.grey[static_cast<std::size_t>(h - 1 - j) * cols + i] = grey(value);
            }
        }
    });
    return true;
}
