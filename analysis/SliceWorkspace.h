// Scratch storage and transform set-up for analysing slices of one size.
// Each caller (the GUI thread, every worker of a run) owns its own
// workspace, so restorations may run on several threads at once.  Sizing
// happens in Setup(); analysing a slice afterwards allocates nothing.
#pragma once

#include "analysis/FftwPlans.h"
#include "analysis/Fft.h"

// Band transform size, band range and band-signal kind of a sense mode.
struct SenseBands {
    int bandSize;  // n
    int bandLo;
    int bandHi;
    int kind;      // 0 real part of the band, 2 phase increment of the band
};

// normal (fine == 0): n 4, bands 0..1, kind 0; fine: n 32 and bands 1..15
// for a slice of 256, otherwise n 64 and bands 1..31, kind 2.
SenseBands SenseModeBands(int fftSize, int fine);

// One step of a kind-2 band signal: the advance from phase p to phase q in
// radians.  The phase is unwrapped only for a forward crossing of +pi (q < p,
// p > 0, q < 0 and q + 2*pi - p < pi), which increments wraps.
double UnwrappedIncrement(double p, double q, int& wraps);

class CSliceWorkspace {
public:
    CSliceWorkspace() = default;
    CSliceWorkspace(const CSliceWorkspace&) = delete;
    CSliceWorkspace& operator=(const CSliceWorkspace&) = delete;

    // Sizes the workspace for slices of fftSize samples and band transforms
    // of bandSize points over bands bandLo..bandHi.  0 done (nothing is
    // allocated when the sizes are unchanged); 1 allocation or planning
    // failed; 2 unusable sizes (fftSize and bandSize powers of two,
    // 16 <= fftSize, 4 <= bandSize <= fftSize, 0 <= bandLo <= bandHi < bandSize).
    int Setup(int fftSize, int bandSize, int bandLo, int bandHi);
    bool Ready() const { return m_fftSize != 0; }
    int FftSize() const { return m_fftSize; }

    // Power of the Hamming-windowed slice, bins 0..F/2-1, on the scale of the
    // forward transform divided by F.  phase (may be null) gets the bins'
    // phases by the rules of PowerAndPhase.
    void StandardPower(const double* slice, double* power, double* phase);

    // Wideband phase restoration of one slice into recovery[0..F/2-1]; a
    // slice spanning less than 5 sample units gives -1 in every bin.
    void Restore(const double* slice, double noise, int kind, double* recovery);

    // Both of the above with one forward transform of the windowed slice
    // (the restoration whitens the same spectrum): power and recovery get
    // F/2 values, phase (may be null) the standard phases.
    void Analyse(const double* slice, double noise, int kind, double* power, double* phase,
                 double* recovery);

    // Results of the last Restore, for inspection: the whitened slice (F
    // samples) and the value of band l (bandLo <= l <= bandHi) at a position
    // 0..F-1 (kind 0 the real part, kind 2 the phase); 0 for a band or
    // position outside.
    const double* Whitened() const { return m_whitened.get(); }
    double BandValue(int band, int position) const;

private:
    void Release();
    bool Silent(const double* slice) const;
    void ForwardWindowed(const double* slice);
    void PowerOfSpectrum(double* power, double* phase) const;
    void RestoreSpectrum(double noise, int kind, double* recovery);
    void WhitenSpectrum(double noise);
    bool SlidingBands(int kind) const;
    void FillBandRows(int kind);
    void FillShortBandRows();
    void ExactBandPosition(int position, int kind);
    void AccumulateBand(int band, int kind, double* recovery);
    void FillSlidingBands();
    void AccumulateSlidingBands(double* recovery);

    int m_fftSize = 0;
    int m_bandSize = 0;
    int m_bandLo = 0;
    int m_bandHi = 0;
    int m_blockCount = 0;  // positions per sliding transform call

    FftwDoubles m_window;     // F Hamming weights
    FftwDoubles m_input;      // F, real input of the F-point transforms
    FftwComplexes m_spectrum; // F/2 + 1
    FftwDoubles m_whitened;   // F + n - 1: whitened slice, last sample repeated
    FftwComplexes m_bandOut;  // m_blockCount * (n/2 + 1)
    FftwDoubles m_rows;       // (bandHi - bandLo + 1) * F band values
    FftwDoubles m_bandRe;     // max(n, m_blockCount): band transform, band bins
    FftwDoubles m_bandIm;
    CFftTables m_bandTables;
    fftw_plan m_forward = nullptr;
    fftw_plan m_inverse = nullptr;
    fftw_plan m_sliding = nullptr;
    // Phase-increment bands (up to 32 bands below n/2): sliding transform
    // between anchor spectra, values kept position by position.
    bool m_lastSliding = false;    // the last Restore filled m_phases
    FftwComplexes m_anchors;       // F/64 * (n/2 + 1)
    FftwDoubles m_phases;          // F * 32 band phases
    FftwDoubles m_signal;          // F * 32 windowed phase increments
    FftwComplexes m_bandSpectra;   // bands * (F/2 + 1)
    fftw_plan m_anchorPlan = nullptr;
    fftw_plan m_bandPlan = nullptr;
};
