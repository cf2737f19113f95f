// Short-time spectrum of a slice: the standard power of the Hamming-windowed
// slice, the recovery spectrum of the wideband phase restoration, their
// conversion to decibels on one scale and the level alignment of a
// spectrogram.  Samples are doubles in 16-bit units; F is the slice length,
// H = F/2 the number of bins kept.
#pragma once

#include <cstddef>

#include "analysis/DecibelKernels.h"
#include "analysis/SliceWorkspace.h"

// Standard power of the slice into power[0..H-1] (and phase[0..H-1] unless
// null).  0 done; otherwise the workspace could not be sized (Setup's
// result) and power is set to 0.
int StandardPower(CSliceWorkspace& workspace, const double* slice, int fftSize, double* power,
                  double* phase = nullptr);

// Wideband phase restoration of slice[0..F-1] with band transforms of
// bandSize points over bands lo..hi and band-signal kind 0 or 2; recovery
// receives H values (-1 everywhere for a slice spanning less than 5 units)
// and half receives H.  A noise parameter of 0 or below (or NaN) applies no
// noise floor in the whitening.  0 done; otherwise Setup's result, with
// recovery set to -1.
int RestoreWidebandPhase(CSliceWorkspace& workspace, const double* slice, int fftSize,
                         int bandSize, int hi, int lo, double* recovery, int& half, double noise,
                         int kind);

// Rescales ps (standard power) and ar (recovery) in place and writes their
// decibel values to ds and dr, on one scale with the maximum at 0 dB.
// Does nothing when any array is null.  Large arrays are worked on by up to
// `threads` threads; the result does not depend on their number.
void ToDecibelPair(double* ps, double* ds, double* ar, double* dr, std::size_t count,
                   int threads = 1);

// Shifts each recovery column (bins 1..H-1) to the mean level of its standard
// column and clips at 0 dB; kind 2 first moves the recovery maximum to 0 dB.
// Matrices hold sliceCount columns of bins values, column k at offset k*bins.
void AlignRecoveryLevels(const double* ds, double* dr, int sliceCount, int bins, int kind,
                         int threads = 1);

// Single spectrum of slice[0..F-1] in the given sense mode: standard power
// (bin 0 kept), recovery (bin 0 cleared) and both decibel half-spectra, H
// values each.  stdPhase may be null.  0 done; otherwise Setup's result and
// the outputs are untouched.
int SingleSpectrum(CSliceWorkspace& workspace, const double* slice, int fftSize, int fine,
                   double noise, double* stdPower, double* stdDb, double* recoveryPower,
                   double* recoveryDb, double* stdPhase = nullptr);

// One spectrogram column: standard power and recovery of the slice with
// bin 0 of both cleared, H values each.  0 done; otherwise Setup's result
// and the columns are untouched.
int SpectrogramColumn(CSliceWorkspace& workspace, const double* slice, int fftSize, int fine,
                      double noise, double* stdColumn, double* recoveryColumn);

// Decibel conversion on one scale over all columns, then level alignment.
// stdDb may be stdPower and recoveryDb recoveryPower (conversion in place);
// otherwise the power matrices are left rescaled as ToDecibelPair leaves
// them.  The result does not depend on the number of threads.  scanned,
// when given, is the scan of both power matrices (decibels::ScanPowers over
// every value, as the run can gather it while the columns are in the
// processor cache); the conversion then skips its own pass over them.
void FinishSpectrogram(double* stdPower, double* stdDb, double* recoveryPower, double* recoveryDb,
                       int sliceCount, int bins, int kind, int threads = 1,
                       const decibels::Scan* scanned = nullptr);
