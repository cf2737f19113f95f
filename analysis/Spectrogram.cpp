/*
 * Turns the frame held in a work memory into standard and recovery power columns, one pair for
 * each slice. A run first secures one workspace per thread, then lets the threads draw slice
 * numbers from a shared counter, and joins them before it returns. Slices write to separate
 * columns, so just the progress count and the callbacks need a lock. The decibel step is a
 * separate call to make after a completed run. The single-spectrum path has its own workspace but
 * writes into the start of the same power matrices.
 */
#include "analysis/Spectrogram.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "analysis/ParallelFor.h"
#include "analysis/Spectrum.h"

namespace {

// The decibel matrices are not part of this test, so FinishSpectrogram checks them itself.
bool Prepared(const CWorkMemory& work)
{
    return work.m_frameSamples && work.m_stdPower && work.m_recoveryPower &&
           work.m_fftSize > 0 && work.m_sliceCount > 0;
}

// Makes sure count workspaces exist and are sized for the work memory;
// returns how many are usable.
int ProvideWorkspaces(CWorkMemory& work, int count)
{
    // The usable workspaces are always the first ones, 0..usable-1. A failure at a later index
    // therefore only lowers the number of threads; with 8 wanted and the sixth failing, the run
    // goes on with 5.
    int usable = 0;
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(work.m_runWorkspaces.size()) <= i) {
            try {
                work.m_runWorkspaces.push_back(std::make_unique<CSliceWorkspace>());
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        if (work.m_runWorkspaces[i]->Setup(work.m_fftSize, work.m_bandSize, work.m_bandLo,
                                           work.m_bandHi) != 0)
            break;
        ++usable;
    }
    return usable;
}

}  // namespace

int PrepareRunWorkspaces(CWorkMemory& work, int threadCount)
{
    if (!Prepared(work)) return 0;
    // Same thread count rule as in ComputeSpectrogramInto, so that equal arguments prepare the
    // workspaces the run will ask for.
    return ProvideWorkspaces(work, std::min(threadCount > 0 ? threadCount : AllCores(), work.m_sliceCount));
}

int ComputeSpectrogram(CWorkMemory& work, double noise, const RunProgress& progress,
                       const RunCancelled& cancelled, int threadCount)
{
    if (!Prepared(work)) return kRunNotPrepared;
    return ComputeSpectrogramInto(work, noise, work.m_stdPower.get(), work.m_recoveryPower.get(),
                                  progress, cancelled, threadCount);
}

int ComputeSpectrogramInto(CWorkMemory& work, double noise, double* stdColumns,
                           double* recoveryColumns, const RunProgress& progress,
                           const RunCancelled& cancelled, int threadCount, decibels::Scan* scan)
{
    if (!Prepared(work) || stdColumns == nullptr || recoveryColumns == nullptr)
        return kRunNotPrepared;

    std::mutex reportLock;  // serialises the callbacks
    std::atomic<bool> stop{false};
    auto pollCancelled = [&]() {
        try {
            if (cancelled && cancelled()) stop = true;
        } catch (...) {
            stop = true;  // a failing callback ends the run
        }
    };
    // Polled before any workspace is set up, and without the lock because no worker is running
    // yet.
    pollCancelled();
    if (stop) return kRunCancelled;

    const int sliceCount = work.m_sliceCount;
    const int threads = std::min(threadCount > 0 ? threadCount : AllCores(), sliceCount);
    const int workers = ProvideWorkspaces(work, threads);
    if (workers == 0) return kRunNoMemory;

    const std::size_t bins = static_cast<std::size_t>(work.Bins());
    std::atomic<int> next{0};
    int done = 0;
    std::vector<decibels::Scan> scans(static_cast<std::size_t>(workers));
    auto worker = [&](CSliceWorkspace& workspace, decibels::Scan& columnsScan) {
        while (!stop) {
            // Each worker may push the counter past sliceCount once; the test below discards such
            // numbers.
            const int k = next.fetch_add(1);
            if (k >= sliceCount) break;
            const double* slice = work.m_frameSamples.get() + static_cast<std::size_t>(k) * work.m_hop;
            SpectrogramColumn(workspace, slice, work.m_fftSize, work.m_fine, noise,
                              stdColumns + k * bins, recoveryColumns + k * bins);
            // After a cancelled run the scan covers just the columns that were finished.
            if (scan != nullptr)
                decibels::ScanPowers(stdColumns + k * bins, recoveryColumns + k * bins, bins, columnsScan);
            if (!progress && !cancelled) continue;  // nothing to report: no lock per slice
            // Counting and reporting under one lock keeps the reported numbers strictly
            // increasing, although slices may finish out of order.
            std::lock_guard<std::mutex> lock(reportLock);
            ++done;
            try {
                if (progress) progress(done);
            } catch (...) {
                stop = true;
            }
            // Also polled after the last slice, so a run can return kRunCancelled with every
            // column written.
            pollCancelled();
        }
    };

    // One part per workspace; parts that find no slice left end at once.
    ParallelChunks(static_cast<std::size_t>(workers), workers, [&](int part, std::size_t, std::size_t) {
        // The part number selects both workspace and scan, so parts share no scratch memory.
        worker(*work.m_runWorkspaces[part], scans[part]);
    });
    if (scan != nullptr) {
        *scan = {};
        for (const decibels::Scan& part : scans) decibels::MergeScan(*scan, part);
    }
    return stop ? kRunCancelled : kRunDone;
}

void FinishSpectrogram(CWorkMemory& work, int threadCount)
{
    if (!Prepared(work) || !work.m_stdDb || !work.m_recoveryDb) return;
    FinishSpectrogram(work.m_stdPower.get(), work.m_stdDb.get(), work.m_recoveryPower.get(),
                      work.m_recoveryDb.get(), work.m_sliceCount, work.Bins(), work.Kind(),
                      threadCount > 0 ? threadCount : AllCores());
}

int SingleSpectrum(CWorkMemory& work, int start, double noise)
{
    // With a frame of 1000 samples and slices of 256 the last valid start is 744. A frame shorter
    // than one slice makes the limit negative, which rejects every start.
    if (!Prepared(work) || start < 0 || start > work.m_frameLength - work.m_fftSize) return 2;
    if (!work.m_singleWorkspace) {
        work.m_singleWorkspace.reset(new (std::nothrow) CSliceWorkspace);
        if (!work.m_singleWorkspace) return 1;
    }
    return SingleSpectrum(*work.m_singleWorkspace, work.m_frameSamples.get() + start,
                          work.m_fftSize, work.m_fine, noise, work.m_stdPower.get(),
                          work.m_stdDbSingle.get(), work.m_recoveryPower.get(),
                          work.m_recoveryDbSingle.get(), work.m_phase.get());
}

int AnalyseFrameAt(CWorkMemory& work, const double* sectionSamples, int sectionLength,
                         int frameOffset, double noise)
{
    // The sum is formed in 64 bits because an offset near the top of the int range plus the frame
    // length would overflow an int.
    if (!Prepared(work) || sectionSamples == nullptr || frameOffset < 0 ||
        static_cast<std::int64_t>(frameOffset) + work.m_frameLength > sectionLength)
        return 2;
    // The frame is replaced before the spectrum is computed, so it stays replaced even when 1 is
    // returned.
    std::copy(sectionSamples + frameOffset, sectionSamples + frameOffset + work.m_frameLength,
              work.m_frameSamples.get());
    return SingleSpectrum(work, 0, noise);
}
