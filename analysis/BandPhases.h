// The band analysis of the fine sense mode, for up to 32 bands of a short
// transform: the band values at every position of the slice by a sliding
// transform, their phases, and the unwrapped, windowed phase increments.
// Values are kept position by position, 32 lanes each (lane j holds band
// lo + j), so that every step works on all bands at once.  Vectorised for
// AVX-512, AVX2 or the baseline, chosen at run time; all give the same bits.
#pragma once

#include <fftw3.h>

namespace bandphases {

inline constexpr int kLanes = 32;       // bands per position
inline constexpr int kAnchorStep = 64;  // positions between two directly computed spectra

// Phases of the bands lo..lo+count-1 (count <= 32, lo + count - 1 < n/2) of
// the n-point transforms (divided by n) of whitened[m..m+n-1] for every
// position m = 0..f-1, into phases[m*32 + j].  anchors holds the unscaled
// n-point real transforms at the positions 0, kAnchorStep, 2*kAnchorStep,
// ... (n/2 + 1 values each); between two anchors the band values advance by
// X(m+1) = e^(2 pi i k/n) (X(m) + (w[m+n] - w[m])/n).  whitened holds
// f + n - 1 samples.  Lanes from count on hold phases of no band.
void SlidePhases(const double* whitened, int f, int n, int lo, int count,
                 const fftw_complex* anchors, double* phases);

// Phase increments of every lane by the unwrapping rule (a forward crossing
// of +pi adds a turn), times the window: signal[m*32 + j] =
// window[m] * ((c_m 2 pi + q) - (c_(m-1) 2 pi + p)) with p, q the phases at
// m-1 and m and c the turns counted so far; signal at position 0 is 0.
void UnwrapPhases(const double* phases, const double* window, int f, double* signal);

}  // namespace bandphases
