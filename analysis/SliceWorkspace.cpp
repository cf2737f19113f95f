#include "analysis/SliceWorkspace.h"

#include "analysis/BandPhases.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kSilenceSpan = 5.0;

}  // namespace

SenseBands SenseModeBands(int fftSize, int fine)
{
    if (fine == 0) return SenseBands{4, 0, 1, 0};
    if (fftSize == 256) return SenseBands{32, 1, 15, 2};
    return SenseBands{64, 1, 31, 2};
}

double UnwrappedIncrement(double p, double q, int& wraps)
{
    const double before = wraps * kTwoPi + p;
    if (q < p && p > 0.0 && q < 0.0 && q + kTwoPi - p < std::numbers::pi) ++wraps;
    return (wraps * kTwoPi + q) - before;
}

void CSliceWorkspace::Release()
{
    m_fftSize = m_bandSize = m_bandLo = m_bandHi = m_blockCount = 0;
    m_window.reset();
    m_input.reset();
    m_spectrum.reset();
    m_whitened.reset();
    m_bandOut.reset();
    m_rows.reset();
    m_bandRe.reset();
    m_bandIm.reset();
    m_anchors.reset();
    m_phases.reset();
    m_signal.reset();
    m_bandSpectra.reset();
    m_forward = m_inverse = m_sliding = m_anchorPlan = m_bandPlan = nullptr;
    m_lastSliding = false;
}

int CSliceWorkspace::Setup(int fftSize, int bandSize, int bandLo, int bandHi)
{
    if (fftSize == m_fftSize && bandSize == m_bandSize && bandLo == m_bandLo &&
        bandHi == m_bandHi)
        return 0;
    Release();
    if (!IsFftSize(fftSize) || fftSize < 16 || !IsFftSize(bandSize) || bandSize > fftSize ||
        bandLo < 0 || bandLo > bandHi || bandHi >= bandSize)
        return 2;

    const std::size_t f = static_cast<std::size_t>(fftSize);
    const std::size_t n = static_cast<std::size_t>(bandSize);
    const std::size_t bandBins = n / 2 + 1;
    const int blockCount = std::min(fftSize, 256);
    m_window = AllocateDoubles(f);
    m_input = AllocateDoubles(f);
    m_spectrum = AllocateComplex(f / 2 + 1);
    m_whitened = AllocateDoubles(f + n - 1);
    m_bandOut = AllocateComplex(bandBins * blockCount);
    m_rows = AllocateDoubles(static_cast<std::size_t>(bandHi - bandLo + 1) * f);
    m_bandRe = AllocateDoubles(std::max<std::size_t>(n, blockCount));
    m_bandIm = AllocateDoubles(std::max<std::size_t>(n, blockCount));
    bool allocated = m_window && m_input && m_spectrum && m_whitened && m_bandOut &&
                     m_rows && m_bandRe && m_bandIm && m_bandTables.Build(bandSize) == 0;
    const int bands = bandHi - bandLo + 1;
    const bool sliding = bandLo >= 1 && 2 * bandHi < bandSize && bands <= bandphases::kLanes &&
                         fftSize % bandphases::kAnchorStep == 0;
    if (allocated && sliding) {
        const std::size_t anchors = f / bandphases::kAnchorStep;
        m_anchors = AllocateComplex(anchors * bandBins);
        m_phases = AllocateDoubles(f * bandphases::kLanes);
        m_signal = AllocateDoubles(f * bandphases::kLanes);
        m_bandSpectra = AllocateComplex(static_cast<std::size_t>(bands) * (f / 2 + 1));
        allocated = m_anchors && m_phases && m_signal && m_bandSpectra;
    }
    if (allocated) {
        m_forward = RealForwardPlan(fftSize);
        m_inverse = RealInversePlan(fftSize);
        m_sliding = SlidingForwardPlan(bandSize, blockCount);
        if (sliding) {
            m_anchorPlan = SpacedForwardPlan(bandSize, fftSize / bandphases::kAnchorStep,
                                             bandphases::kAnchorStep);
            m_bandPlan = InterleavedForwardPlan(fftSize, bands, bandphases::kLanes);
        }
    }
    if (!allocated || m_forward == nullptr || m_inverse == nullptr || m_sliding == nullptr ||
        (sliding && (m_anchorPlan == nullptr || m_bandPlan == nullptr))) {
        Release();
        return 1;
    }
    for (int i = 0; i < fftSize; ++i) m_window[i] = WindowWeight(i, fftSize, kWindowHamming);
    m_fftSize = fftSize;
    m_bandSize = bandSize;
    m_bandLo = bandLo;
    m_bandHi = bandHi;
    m_blockCount = blockCount;
    return 0;
}

double CSliceWorkspace::BandValue(int band, int position) const
{
    if (!Ready() || band < m_bandLo || band > m_bandHi || position < 0 || position >= m_fftSize)
        return 0.0;
    if (m_lastSliding)
        return m_phases[static_cast<std::size_t>(position) * bandphases::kLanes + (band - m_bandLo)];
    return m_rows[static_cast<std::size_t>(band - m_bandLo) * m_fftSize + position];
}

bool CSliceWorkspace::SlidingBands(int kind) const
{
    return kind == 2 && m_anchorPlan != nullptr;
}

bool CSliceWorkspace::Silent(const double* slice) const
{
    const auto [lowest, highest] = std::minmax_element(slice, slice + m_fftSize);
    return *highest - *lowest < kSilenceSpan;
}

// The windowed slice into m_input and its transform into m_spectrum.
void CSliceWorkspace::ForwardWindowed(const double* slice)
{
    for (int i = 0; i < m_fftSize; ++i) m_input[i] = slice[i] * m_window[i];
    fftw_execute_dft_r2c(m_forward, m_input.get(), m_spectrum.get());
}

void CSliceWorkspace::PowerOfSpectrum(double* power, double* phase) const
{
    const int half = m_fftSize / 2;
    const double scale = 1.0 / m_fftSize;  // exact: F is a power of two
    for (int i = 0; i < half; ++i) {
        const double re = m_spectrum[i][0] * scale;
        const double im = m_spectrum[i][1] * scale;
        power[i] = re * re + im * im;
        if (phase != nullptr) phase[i] = BinPhase(re, im, power[i]);
    }
}

void CSliceWorkspace::StandardPower(const double* slice, double* power, double* phase)
{
    ForwardWindowed(slice);
    PowerOfSpectrum(power, phase);
}

// Flattens the magnitude spectrum of the windowed slice (in m_spectrum)
// while keeping its phase, and writes the whitened slice into m_whitened
// with the last sample repeated n - 1 times behind it (the band window's
// edge rule).  m_spectrum is used up.
void CSliceWorkspace::WhitenSpectrum(double noise)
{
    const int f = m_fftSize;
    const int half = f / 2;
    const double scale = 1.0 / f;

    double largest = 0.0;
    for (int i = 1; i < half; ++i) {
        const double re = m_spectrum[i][0] * scale;
        const double im = m_spectrum[i][1] * scale;
        largest = std::max(largest, re * re + im * im);
    }
    // A noise parameter of 0 or below (or not a number) means no noise
    // floor: every bin with power keeps unit magnitude, an empty bin stays 0.
    const double lambda = noise > 0.0 ? largest * noise : 0.0;

    for (int i = 0; i <= half; ++i) {
        const double re = m_spectrum[i][0] * scale;
        const double im = m_spectrum[i][1] * scale;
        const double power = i == 0 ? 0.0 : re * re + im * im;  // DC removed
        const double denominator = power + lambda;
        if (!(denominator > 0.0)) {
            m_spectrum[i][0] = 0.0;
            m_spectrum[i][1] = 0.0;
        } else if (power <= kPhasePowerFloor) {
            // phase 0: the gain goes to the real part
            m_spectrum[i][0] = std::sqrt(power / denominator);
            m_spectrum[i][1] = 0.0;
        } else {
            // cos(phase) * sqrt(power / (power + lambda)) = re / sqrt(power + lambda)
            const double norm = 1.0 / std::sqrt(denominator);
            m_spectrum[i][0] = re * norm;
            m_spectrum[i][1] = im * norm;
        }
    }
    fftw_execute_dft_c2r(m_inverse, m_spectrum.get(), m_whitened.get());
    std::fill(m_whitened.get() + f, m_whitened.get() + f + m_bandSize - 1, m_whitened[f - 1]);
}

// Bands of the 4-point transform written out: for window values v0..v3 the
// radix-2 transform yields bin 0 = ((v0 + v2) + (v1 + v3)) / 4 and the real
// part of bin 1 = (v0 - v2) / 4, bit for bit.
void CSliceWorkspace::FillShortBandRows()
{
    const int f = m_fftSize;
    const double* w = m_whitened.get();
    for (int band = m_bandLo; band <= m_bandHi; ++band) {
        double* row = m_rows.get() + static_cast<std::size_t>(band - m_bandLo) * f;
        if (band == 0) {
            for (int m = 0; m < f; ++m) row[m] = ((w[m] + w[m + 2]) + (w[m + 1] + w[m + 3])) * 0.25;
        } else if (band == 1 || band == 3) {
            for (int m = 0; m < f; ++m) row[m] = (w[m] - w[m + 2]) * 0.25;
        } else {  // band 2
            for (int m = 0; m < f; ++m) row[m] = ((w[m] + w[m + 2]) - (w[m + 1] + w[m + 3])) * 0.25;
        }
    }
}

// One band position computed with the radix-2 transform itself.  Near the
// end of the slice the window holds repeated samples and the exact transform
// gives bands with an imaginary part of exactly 0; a rounding residue there
// would turn a phase of +pi into -pi.
void CSliceWorkspace::ExactBandPosition(int position, int kind)
{
    const int f = m_fftSize;
    for (int l = 0; l < m_bandSize; ++l) {
        m_bandRe[l] = m_whitened[position + l];  // the padding repeats w[F-1]
        m_bandIm[l] = 0.0;
    }
    m_bandTables.Transform(m_bandRe.get(), m_bandIm.get(), 0);
    for (int band = m_bandLo; band <= m_bandHi; ++band) {
        const double re = m_bandRe[band];
        const double im = m_bandIm[band];
        const double value = kind == 0 ? re : BinPhase(re, im, re * re + im * im);
        if (SlidingBands(kind))
            m_phases[static_cast<std::size_t>(position) * bandphases::kLanes + (band - m_bandLo)] = value;
        else
            m_rows[static_cast<std::size_t>(band - m_bandLo) * f + position] = value;
    }
}

void CSliceWorkspace::FillBandRows(int kind)
{
    const int f = m_fftSize;
    const int n = m_bandSize;
    if (n == 4 && kind == 0) {
        FillShortBandRows();
        return;
    }
    const int bins = n / 2 + 1;
    const double scale = 1.0 / n;
    for (int start = 0; start < f; start += m_blockCount) {
        fftw_execute_dft_r2c(m_sliding, m_whitened.get() + start, m_bandOut.get());
        for (int band = m_bandLo; band <= m_bandHi; ++band) {
            double* row = m_rows.get() + static_cast<std::size_t>(band - m_bandLo) * f + start;
            // bins above n/2 are the conjugates of their mirror bins
            const bool mirrored = band > n / 2;
            const int bin = mirrored ? n - band : band;
            const double imSign = mirrored ? -1.0 : 1.0;
            const fftw_complex* out = m_bandOut.get() + bin;
            if (kind == 0) {
                for (int j = 0; j < m_blockCount; ++j) row[j] = out[j * bins][0] * scale;
            } else {
                double* re = m_bandRe.get();
                double* im = m_bandIm.get();
                for (int j = 0; j < m_blockCount; ++j) {
                    re[j] = out[j * bins][0] * scale;
                    im[j] = imSign * out[j * bins][1] * scale;
                }
                PhasesOfBins(re, im, row, m_blockCount);
            }
        }
    }
    ExactBandPosition(f - 2, kind);
    ExactBandPosition(f - 1, kind);
}

// Phase-increment bands by the sliding transform: anchor spectra every 64
// positions, the positions in between by the recurrence, the last two
// positions by the radix-2 transform itself (see ExactBandPosition); then
// the unwrapped, windowed increments of all bands and their transforms.
void CSliceWorkspace::FillSlidingBands()
{
    const int f = m_fftSize;
    fftw_execute_dft_r2c(m_anchorPlan, m_whitened.get(), m_anchors.get());
    bandphases::SlidePhases(m_whitened.get(), f, m_bandSize, m_bandLo, m_bandHi - m_bandLo + 1,
                            m_anchors.get(), m_phases.get());
    ExactBandPosition(f - 2, 2);
    ExactBandPosition(f - 1, 2);
    bandphases::UnwrapPhases(m_phases.get(), m_window.get(), f, m_signal.get());
    fftw_execute_dft_r2c(m_bandPlan, m_signal.get(), m_bandSpectra.get());
}

// Power of every band's increments (bins 1 and 2 taken from bin 3) added to
// recovery band after band, as the restoration defines the sum.
void CSliceWorkspace::AccumulateSlidingBands(double* recovery)
{
    const int f = m_fftSize;
    const int half = f / 2;
    const double scale = 1.0 / f;
    const std::size_t bins = static_cast<std::size_t>(half) + 1;
    for (int band = m_bandLo; band <= m_bandHi; ++band) {
        const fftw_complex* spectrum = m_bandSpectra.get() + static_cast<std::size_t>(band - m_bandLo) * bins;
        const double re3 = spectrum[3][0] * scale;
        const double im3 = spectrum[3][1] * scale;
        const double third = re3 * re3 + im3 * im3;
        recovery[1] = recovery[1] + third;
        recovery[2] = recovery[2] + third;
        for (int i = 3; i < half; ++i) {
            const double re = spectrum[i][0] * scale;
            const double im = spectrum[i][1] * scale;
            recovery[i] = recovery[i] + (re * re + im * im);
        }
    }
}

// Band signal of one band, its windowed power spectrum, added to recovery.
void CSliceWorkspace::AccumulateBand(int band, int kind, double* recovery)
{
    const int f = m_fftSize;
    const int half = f / 2;
    const double scale = 1.0 / f;
    const double* row = m_rows.get() + static_cast<std::size_t>(band - m_bandLo) * f;
    if (kind == 0) {
        for (int m = 0; m < f; ++m) m_input[m] = row[m] * m_window[m];
    } else {
        m_input[0] = 0.0;
        int wraps = 0;
        for (int m = 1; m < f; ++m)
            m_input[m] = UnwrappedIncrement(row[m - 1], row[m], wraps) * m_window[m];
    }
    fftw_execute_dft_r2c(m_forward, m_input.get(), m_spectrum.get());
    const double weight = band == 0 ? 0.5 : 1.0;
    auto binPower = [&](int i) {
        const double re = m_spectrum[i][0] * scale;
        const double im = m_spectrum[i][1] * scale;
        return re * re + im * im;
    };
    const double third = binPower(3);
    for (int i = 1; i < half; ++i) {
        const double power = (kind == 2 && i < 3) ? third : binPower(i);
        recovery[i] = recovery[i] + weight * power;
    }
    // bin 0 receives weight * 0
}

void CSliceWorkspace::RestoreSpectrum(double noise, int kind, double* recovery)
{
    std::fill(recovery, recovery + m_fftSize / 2, 0.0);
    WhitenSpectrum(noise);
    m_lastSliding = SlidingBands(kind);
    if (m_lastSliding) {
        FillSlidingBands();
        AccumulateSlidingBands(recovery);
        return;
    }
    FillBandRows(kind);
    for (int band = m_bandLo; band <= m_bandHi; ++band) AccumulateBand(band, kind, recovery);
}

void CSliceWorkspace::Restore(const double* slice, double noise, int kind, double* recovery)
{
    if (Silent(slice)) {
        std::fill(recovery, recovery + m_fftSize / 2, -1.0);
        return;
    }
    ForwardWindowed(slice);
    RestoreSpectrum(noise, kind, recovery);
}

void CSliceWorkspace::Analyse(const double* slice, double noise, int kind, double* power,
                              double* phase, double* recovery)
{
    ForwardWindowed(slice);
    PowerOfSpectrum(power, phase);
    if (Silent(slice)) {
        std::fill(recovery, recovery + m_fftSize / 2, -1.0);
        return;
    }
    RestoreSpectrum(noise, kind, recovery);
}
