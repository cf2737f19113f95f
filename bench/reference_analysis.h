// Plain, line-by-line transcription of the analysis algorithms, kept only as
// the yardstick for the benchmark and the equality tests.  The program never
// uses it: tables are rebuilt on every transform, the restoration works on
// process-wide scratch storage and nothing is skipped.
#pragma once

namespace reference {

int ComplexFft(double* re, double* im, int n, int inverse);
void PowerAndPhase(const double* re, const double* im, double* power, double* phase, int n,
                   int* half);
void ApplyWindow(double* values, int n, int windowType);

void StandardPower(const double* x, double* re, double* im, double* power, double* phase, int n);
void RestoreWidebandPhase(const double* x, double* re, double* im, int n, int bandSize, int hi,
                          int lo, double* recovery, int* half, double* bandSignal, double noise,
                          int kind);
void ToDecibelPair(double* ps, double* ds, double* ar, double* dr, long count);
void AlignRecoveryLevels(double* ds, double* dr, int sliceCount, int bins, int kind);

// A whole run as the worker thread performs it, one slice after another,
// followed by the finishing step.  frame holds fftSize + hop*(sliceCount-1)
// samples; the four matrices hold sliceCount*fftSize/2 values.
void Spectrogram(const double* frame, int fftSize, int hop, int sliceCount, int fine,
                 double noise, double* stdPower, double* recoveryPower, double* stdDb,
                 double* recoveryDb);
// Single spectrum of fftSize samples; the four outputs hold fftSize/2 values.
void SingleSpectrum(const double* slice, int fftSize, int fine, double noise, double* stdPower,
                    double* stdDb, double* recoveryPower, double* recoveryDb);

}  // namespace reference
