// Pitch and harmonics of a finished spectrogram: for every slice the pitch
// found in the recovery picture, the standard level at that pitch, the
// slice's total power and the power of its harmonics, scaled for the overlay
// on the time-frequency picture.
#pragma once

class CWorkMemory;

// The picture the canvas shows; it chooses the rule for the harmonic power.
inline constexpr int kStandardShown = 1;
inline constexpr int kRecoveryShown = 2;

// Pitch scale of the overlay, in Hz.
inline constexpr double kPitchScaleTop = 800.0;
inline constexpr double kPitchScaleBottom = 0.0;

// Bin ranges of the search for pictures of `bins` bins (F = 2*bins) at
// sampleRate Hz.  A frequency f Hz is bin int(f/binHz); every bin below is
// capped at `bins`, so a range [a, b) with a >= b is empty.
struct PitchBins {
    double binHz = 0;   // fs/F
    int searchLo = 0;   // 100 Hz: first bin of the pitch and the wide search
    int searchHi = 0;   // 500 Hz (at most H): end of the pitch search
    int wideHi = 0;     // 8000 Hz (at most H): end of the wide search
    double wideLimit = 0;  // 2000 Hz in bins: a wide peak above it means no pitch
    int gateLo = 0;     // 6000 Hz: first bin of the high-frequency gate (none when H)
};
PitchBins PitchSearchBins(int sampleRate, int bins);

// Destination of the four curves, sliceCount values each.
struct PitchCurves {
    double* pitchHz;        // pitch in Hz (bin * fs/F), 0 where the slice has none
    double* level;          // standard level at the pitch, scaled to 0..0.98 over all
                            // slices (all 0 when every slice has the same level)
    double* slicePower;     // (dB + 160)/160 of the power relative to the loudest slice
    double* harmonicPower;  // the same for the summed harmonic amplitudes
};

// stdDb and recoveryDb hold sliceCount columns of `bins` decibel values
// (column k at offset k*bins): the standard and the level-aligned recovery
// picture of one run at sampleRate Hz.  The pitch is searched in the
// recovery picture; the harmonic power follows the rule of the picture shown
// (kStandardShown or kRecoveryShown).  Nothing is written when an array is
// null, sliceCount < 1, bins < 2 or sampleRate <= 0.  Works on up to
// `threads` threads; the result does not depend on their number.
void ExtractPitchCurves(const double* stdDb, const double* recoveryDb, int sliceCount, int bins,
                        int sampleRate, int resultKind, const PitchCurves& out, int threads = 1);

// The same on the work memory of a completed run: reads m_stdDb and
// m_recoveryDb, writes m_pitchHz, m_pitchLevel, m_slicePower and
// m_harmonicPower on threadCount threads (0: one per core).  0 done;
// 2 the memory is not prepared or sampleRate <= 0 (nothing written).
int ExtractPitchCurves(CWorkMemory& work, int sampleRate, int resultKind, int threadCount = 0);
