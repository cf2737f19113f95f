// Computations on the work memory: the spectrogram run (all K columns, on a
// pool of threads), its finishing step, and the single spectrum of a frame.
// Free of any toolkit: the GUI calls ComputeSpectrogram from its worker
// thread and turns progress and cancellation into its own events.
#pragma once

#include <functional>

#include "analysis/CWorkMemory.h"
#include "analysis/DecibelKernels.h"

inline constexpr int kRunDone = 0;
inline constexpr int kRunNoMemory = 1;      // a workspace could not be allocated
inline constexpr int kRunNotPrepared = 2;   // the work memory holds no frame
inline constexpr int kRunCancelled = 3;

// done: number of finished slices (1..K), strictly increasing.
using RunProgress = std::function<void(int done)>;
using RunCancelled = std::function<bool()>;

// Computes the K spectrogram columns of the frame in work.m_frameSamples
// into m_stdPower and m_recoveryPower (slice k starts at k*hop; column k at
// offset k*H) with noise parameter noise.  Runs on threadCount threads (0:
// one per core), the calling thread included, and returns when all have
// joined.  After each finished slice progress is called and then cancelled
// is polled; the two callbacks are never called concurrently, may be empty,
// and may be called from any of the threads.  Once cancelled returns true no
// further slice is started; the columns finished so far stay.  Returns
// kRunDone, kRunCancelled, kRunNotPrepared or kRunNoMemory.  One run at a
// time per work memory, and no single spectrum on it meanwhile (both write
// the first column).
int ComputeSpectrogram(CWorkMemory& work, double noise, const RunProgress& progress,
                       const RunCancelled& cancelled, int threadCount = 0);

// The same run with the columns written to stdColumns and recoveryColumns
// (K*H values each) instead of the power matrices: the command line
// computes straight into the decibel matrices and converts them in place
// (FinishSpectrogram of Spectrum.h with stdDb == stdPower).  scan, when
// given, receives the scan of every value written, gathered while each
// column is still in the processor cache, for FinishSpectrogram's scanned.
int ComputeSpectrogramInto(CWorkMemory& work, double noise, double* stdColumns,
                           double* recoveryColumns, const RunProgress& progress,
                           const RunCancelled& cancelled, int threadCount = 0,
                           decibels::Scan* scan = nullptr);

// Sets up the workspaces of a run on threadCount threads (0: one per core)
// for the work memory's sizes, with their transform plans, ahead of the
// run, which then finds them ready.  Making the first plans costs a few
// milliseconds, so a caller may do this on another thread while it still
// prepares the frame; not while a run is going on.  Returns how many
// workspaces are usable.
int PrepareRunWorkspaces(CWorkMemory& work, int threadCount = 0);

// Finishing step of a completed run: both matrices to decibels on one scale
// (m_stdDb, m_recoveryDb; the power matrices are rescaled in place), then
// the recovery columns aligned to the standard ones.  Works on threadCount
// threads (0: one per core); the result does not depend on their number.
void FinishSpectrogram(CWorkMemory& work, int threadCount = 0);

// Single spectrum of the F samples of m_frameSamples that start at start, in
// the sense mode of the work memory: standard power in m_stdPower[0..H-1]
// (rescaled), its phase in m_phase[0..H-1], recovery in
// m_recoveryPower[0..H-1], decibels in m_stdDbSingle and m_recoveryDbSingle
// (the latter is what the single-spectrum view shows).  0 done;
// 2 not prepared or start outside 0..E-F; 1 scratch allocation failed.
int SingleSpectrum(CWorkMemory& work, int start, double noise);

// Copies the E samples of the section at frameOffset into m_frameSamples and
// computes the single spectrum of the frame's first F samples.  0 done;
// 2 not prepared, no section, or the frame does not lie inside the section;
// 1 scratch allocation failed.
int AnalyseFrameAt(CWorkMemory& work, const double* sectionSamples, int sectionLength,
                         int frameOffset, double noise);
