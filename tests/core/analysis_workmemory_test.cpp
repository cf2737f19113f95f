// Work memory sizing and the computations on it: the spectrogram run on a
// pool of threads, its finishing step and the single spectrum of a frame.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "analysis/Spectrum.h"
#include "analysis_signals.h"

namespace {

// This is stricter than comparing values: 0.0 and -0.0 count as different, while two NaNs with the
// same bits count as equal.
bool SameBits(const double* a, const double* b, std::size_t count)
{
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}

// The zero sizes and null arrays are the state in which the computations further down refuse to
// run.
TEST(CWorkMemory, startsEmpty)
{
    CWorkMemory work;
    EXPECT_EQ(work.m_frameSamples, nullptr);
    EXPECT_EQ(work.m_stdDb, nullptr);
    EXPECT_EQ(work.m_pitchHz, nullptr);
    EXPECT_EQ(work.m_fftSize, 0);
    EXPECT_EQ(work.m_sliceCount, 0);
    EXPECT_EQ(work.m_fine, 0);
}

TEST(CWorkMemory, prepareSizesTheFrameAndTheBandsOfTheSenseMode)
{
    struct Row {
        int fftSize, dataLength, fine, hop, sliceCount;
        int result, frameLength, n, lo, hi;
    };
    // The frame length is fftSize + hop * (sliceCount - 1): 4096 + 512 * 852 = 440320, so 440320
    // samples suffice and 440319 do not. With a single slice the hop adds nothing. In the last row
    // the product is near 4.6e18, so it must be formed in a type wider than int before the
    // comparison.
    const Row rows[] = {
        {4096, 441000, 0, 512, 853, 0, 440320, 4, 0, 1},
        {4096, 441000, 1, 512, 853, 0, 440320, 64, 1, 31},
        {256, 5000, 1, 128, 10, 0, 256 + 128 * 9, 32, 1, 15},
        {512, 512, 1, 100, 1, 0, 512, 64, 1, 31},
        {4096, 440319, 0, 512, 853, 2, 0, 0, 0, 0},   // one sample short
        {4096, 441000, 0, 512, 0, 2, 0, 0, 0, 0},     // no slice
        {4096, 441000, 0, 0, 10, 2, 0, 0, 0, 0},      // no hop
        {3000, 441000, 0, 512, 10, 2, 0, 0, 0, 0},    // not a power of two
        {128, 441000, 0, 512, 10, 2, 0, 0, 0, 0},     // below 256
        {4096, INT_MAX, 0, INT_MAX, INT_MAX, 2, 0, 0, 0, 0},  // frame length beyond int
    };
    for (const Row& r : rows) {
        CWorkMemory work;
        EXPECT_EQ(work.Prepare(r.fftSize, r.dataLength, r.fine, r.hop, r.sliceCount), r.result)
            << r.fftSize << " " << r.dataLength << " " << r.sliceCount;
        EXPECT_EQ(work.m_frameLength, r.frameLength);
        EXPECT_EQ(work.m_bandSize, r.n);
        EXPECT_EQ(work.m_bandLo, r.lo);
        EXPECT_EQ(work.m_bandHi, r.hi);
        // The arrays exist exactly when Prepare returned 0, so a refused call on a new object
        // leaves it empty.
        EXPECT_EQ(work.m_frameSamples != nullptr, r.result == 0);
        EXPECT_EQ(work.m_recoveryDb != nullptr, r.result == 0);
    }
}

TEST(CWorkMemory, prepareThatDoesNotFitChangesNothing)
{
    CWorkMemory work;
    ASSERT_EQ(work.Prepare(2048, 100000, 1, 512, 20), 0);
    const double* frame = work.m_frameSamples.get();
    // 20 slices of this size need 4096 + 19 * 512 = 13824 samples. Sizes are checked before
    // anything is released, so the refused call keeps even the old frame pointer valid.
    EXPECT_EQ(work.Prepare(4096, 1000, 0, 512, 20), 2);
    EXPECT_EQ(work.m_frameSamples.get(), frame);
    EXPECT_EQ(work.m_fftSize, 2048);
    EXPECT_EQ(work.m_fine, 1);
    EXPECT_EQ(work.m_sliceCount, 20);
}

TEST(CWorkMemory, prepareThatCannotAllocateLeavesTheMemoryEmpty)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers end the program on an impossible allocation";
#endif
    CWorkMemory work;
    ASSERT_EQ(work.Prepare(2048, 100000, 1, 512, 20), 0);
    // 2^31 slices of 16384 bins: far beyond any address space
    EXPECT_EQ(work.Prepare(32768, INT_MAX, 1, 1, INT_MAX - 32767), 1);
    EXPECT_EQ(work.m_frameSamples, nullptr);
    EXPECT_EQ(work.m_stdPower, nullptr);
    EXPECT_EQ(work.m_fftSize, 0);
    EXPECT_EQ(work.m_dataLength, 0);
    EXPECT_EQ(work.m_frameLength, 0);
    EXPECT_EQ(work.m_bandSize, 0);
    EXPECT_EQ(work.m_hop, 0);
    EXPECT_EQ(work.m_sliceCount, 0);
    EXPECT_EQ(work.m_fine, 1) << "the sense mode is kept";
}

TEST(CWorkMemory, releaseFreesTheArraysAndKeepsTheSizes)
{
    CWorkMemory work;
    ASSERT_EQ(work.Prepare(1024, 20000, 0, 256, 12), 0);
    // After Release the sizes still look prepared, so only the array pointers tell whether there
    // is memory to work on.
    work.Release();
    EXPECT_EQ(work.m_frameSamples, nullptr);
    EXPECT_EQ(work.m_recoveryDbSingle, nullptr);
    EXPECT_EQ(work.m_harmonicPower, nullptr);
    EXPECT_EQ(work.m_fftSize, 1024);
    EXPECT_EQ(work.m_sliceCount, 12);
}

TEST(FitSliceCount, keepsAFittingCountAndOtherwiseFitsAtLeastTen)
{
    struct Row {
        int fftSize, dataLength, hop, sliceCount, result, fitted;
    };
    const int f = 4096, hop = 512;
    // The fitted count is (dataLength - fftSize - 1) / hop, here 436903 / 512 = 853. This is one
    // less than Prepare would accept, since 854 slices need 440832 samples. If fewer than 10 fit,
    // the result is 2 and the caller's count stays as it was.
    const Row rows[] = {
        {f, 441000, hop, 100000, 0, 853},          // the 10-s section
        {f, 441000, hop, 853, 0, 853},
        {f, 441000, hop, 50, 0, 50},               // fits: unchanged
        {f, f + 10 * hop, hop, 100, 2, 100},       // only 9 slices fit
        {f, f + 10 * hop + 1, hop, 100, 0, 10},
        {f, 441000, 50000, 100000, 2, 100000},     // (441000-4097)/50000 = 8
        {f, 441000, 0, 100, 2, 100},               // no hop
    };
    for (const Row& r : rows) {
        int k = r.sliceCount;
        EXPECT_EQ(CWorkMemory::FitSliceCount(r.fftSize, r.dataLength, r.hop, k), r.result)
            << r.dataLength << " " << r.hop << " " << r.sliceCount;
        EXPECT_EQ(k, r.fitted);
    }
}

// A prepared work memory holding a speech-like frame.
struct Frame {
    CWorkMemory work;
    std::vector<double> section;
    Frame(int fftSize, int hop, int sliceCount, int fine)
    {
        // The section exceeds the frame by hop + 777 samples, which leaves room to move the frame
        // to later offsets.
        section = analysis_signals::SpeechLike(fftSize + hop * sliceCount + 777, 16000);
        // EXPECT is used because the ASSERT macros return from the function on failure, which a
        // constructor does not allow.
        EXPECT_EQ(work.Prepare(fftSize, static_cast<int>(section.size()), fine, hop, sliceCount), 0);
        std::copy(section.begin(), section.begin() + work.m_frameLength,
                  work.m_frameSamples.get());
    }
};

TEST(ComputeSpectrogram, computesEveryColumnAsTheSingleSliceAnalysisDoes)
{
    for (int fine : {0, 1}) {
        Frame frame(256, 96, 24, fine);
        CWorkMemory& work = frame.work;
        std::vector<int> reported;
        // The callback appends to a vector without a lock, so the test relies on progress calls
        // from the four threads never overlapping.
        ASSERT_EQ(ComputeSpectrogram(work, 0.0005, [&](int done) { reported.push_back(done); },
                                     [] { return false; }, 4),
                  kRunDone);
        ASSERT_EQ(reported.size(), 24u);
        for (int i = 0; i < 24; ++i) EXPECT_EQ(reported[i], i + 1) << "progress only grows";

        CSliceWorkspace workspace;
        std::vector<double> col(128), rcol(128);
        for (int k = 0; k < 24; ++k) {
            // Slice k starts at sample k * 96 and fills the 128 values from k * 128 on. The last
            // one, k = 23, covers samples 2208 to 2463 and ends exactly with the frame.
            ASSERT_EQ(SpectrogramColumn(workspace, work.m_frameSamples.get() + k * 96, 256, fine,
                                        0.0005, col.data(), rcol.data()),
                      0);
            EXPECT_TRUE(SameBits(col.data(), work.m_stdPower.get() + k * 128, 128)) << k;
            EXPECT_TRUE(SameBits(rcol.data(), work.m_recoveryPower.get() + k * 128, 128)) << k;
        }
    }
}

TEST(ComputeSpectrogram, givesTheSameBitsOnOneThreadAndOnAllCores)
{
    Frame one(512, 200, 30, 1), all(512, 200, 30, 1);
    ASSERT_EQ(ComputeSpectrogram(one.work, 0.0005, {}, {}, 1), kRunDone);
    // A thread count of 0 stands for all cores.
    ASSERT_EQ(ComputeSpectrogram(all.work, 0.0005, {}, {}, 0), kRunDone);
    FinishSpectrogram(one.work, 1);
    FinishSpectrogram(all.work, 0);
    const std::size_t count = 30 * 256;
    EXPECT_TRUE(SameBits(one.work.m_stdDb.get(), all.work.m_stdDb.get(), count));
    EXPECT_TRUE(SameBits(one.work.m_recoveryDb.get(), all.work.m_recoveryDb.get(), count));
    for (std::size_t i = 0; i < count; ++i) {
        // The maximum sits at 0 dB and the alignment cuts at zero, so nothing may lie above it; a
        // value that is not a number fails here too.
        ASSERT_LE(all.work.m_stdDb[i], 0.0);
        ASSERT_LE(all.work.m_recoveryDb[i], 0.0);
    }
}

// The command line's way: workspaces made ahead, columns written straight
// into the decibel matrices with the scan gathered by the run, conversion in
// place without its own scan.  Same bits as the window's way.
TEST(ComputeSpectrogram, intoTheDecibelMatricesWithTheRunsScanGivesTheSameBits)
{
    for (int fine : {0, 1}) {
        SCOPED_TRACE(fine);
        Frame window(512, 200, 30, fine), command(512, 200, 30, fine);
        ASSERT_EQ(ComputeSpectrogram(window.work, 0.0005, {}, {}, 3), kRunDone);
        FinishSpectrogram(window.work, 3);

        CWorkMemory& work = command.work;
        EXPECT_EQ(PrepareRunWorkspaces(work, 3), 3);
        decibels::Scan scan;
        // If the run merged its scan into this one, the huge maximum would survive and set a wrong
        // scale for the whole matrix.
        scan.largestStd = 1e300;  // replaced, not merged into
        // The decibel matrices hold plain powers after this call and become decibels only in the
        // finishing step below, which must therefore run exactly once.
        ASSERT_EQ(ComputeSpectrogramInto(work, 0.0005, work.m_stdDb.get(), work.m_recoveryDb.get(), {}, {}, 3,
                                         &scan),
                  kRunDone);
        // The scan from the run replaces the search for maxima and floors, so it must belong to
        // these very matrices. The thread count of 2 need not match the 3 of the run.
        FinishSpectrogram(work.m_stdDb.get(), work.m_stdDb.get(), work.m_recoveryDb.get(), work.m_recoveryDb.get(),
                          work.m_sliceCount, work.Bins(), work.Kind(), 2, &scan);
        const std::size_t count = 30 * 256;
        EXPECT_TRUE(SameBits(window.work.m_stdDb.get(), work.m_stdDb.get(), count));
        EXPECT_TRUE(SameBits(window.work.m_recoveryDb.get(), work.m_recoveryDb.get(), count));
    }
}

TEST(ComputeSpectrogram, stopsStartingSlicesOnceCancelled)
{
    Frame frame(256, 64, 60, 0);
    int calls = 0;
    int polls = 0;
    // The fourth poll is the first to return true. The first poll comes before any slice and the
    // next three follow slices 1 to 3, so at least 3 slices are reported; up to 3 already started
    // on other threads bring it to 6 of the 60.
    const int result = ComputeSpectrogram(
        frame.work, 0.0005, [&](int) { ++calls; }, [&] { return ++polls > 3; }, 4);
    EXPECT_EQ(result, kRunCancelled);
    // the poll before the first slice, then one after each slice; the three
    // other threads may each finish the slice they had started
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, 6);
    EXPECT_EQ(polls, calls + 1);

    int late = 0;
    EXPECT_EQ(ComputeSpectrogram(frame.work, 0.0005, [&](int) { ++late; }, [] { return true; }),
              kRunCancelled);
    EXPECT_EQ(late, 0) << "cancelled before the first slice";
}

TEST(ComputeSpectrogram, needsAPreparedMemory)
{
    CWorkMemory work;
    // An unprepared memory has its own result, distinct from a cancelled run, while the single
    // spectrum reports it with 2, its code for a request that does not fit.
    EXPECT_EQ(ComputeSpectrogram(work, 0.0005, {}, {}), kRunNotPrepared);
    EXPECT_EQ(SingleSpectrum(work, 0, 0.0005), 2);
    FinishSpectrogram(work);  // nothing to do, nothing to crash on
}

TEST(AnalyseFrameAt, copiesTheFrameAndShowsTheSpectrumOfItsStart)
{
    Frame frame(1024, 512, 10, 1);
    CWorkMemory& work = frame.work;
    const int offset = 500;
    ASSERT_EQ(AnalyseFrameAt(work, frame.section.data(), static_cast<int>(frame.section.size()),
                             offset, 0.0005),
              0);
    EXPECT_TRUE(SameBits(work.m_frameSamples.get(), frame.section.data() + offset,
                         work.m_frameLength));

    CSliceWorkspace workspace;
    std::vector<double> ps(512), ds(512), ar(512), dr(512);
    // The expected spectrum is taken from the section itself and not from the copied frame, so a
    // wrong offset in the copy would show up here as well.
    ASSERT_EQ(SingleSpectrum(workspace, frame.section.data() + offset, 1024, 1, 0.0005, ps.data(),
                             ds.data(), ar.data(), dr.data()),
              0);
    EXPECT_TRUE(SameBits(work.m_recoveryDbSingle.get(), dr.data(), 512));
    EXPECT_TRUE(SameBits(work.m_stdDbSingle.get(), ds.data(), 512));

    const int length = static_cast<int>(frame.section.size());
    // The frame is 1024 + 9 * 512 = 5632 samples and the section 6921, so 1289 is the last offset
    // that fits and 1290 is refused.
    EXPECT_EQ(AnalyseFrameAt(work, frame.section.data(), length, length - work.m_frameLength + 1,
                             0.0005),
              2);
    EXPECT_EQ(AnalyseFrameAt(work, frame.section.data(), length, -1, 0.0005), 2);
    EXPECT_EQ(AnalyseFrameAt(work, nullptr, length, 0, 0.0005), 2);
    // The start counts from the beginning of the frame, not of the section: 5632 - 1024 = 4608 is
    // the last start with a full slice behind it, and 4609 is one too far.
    EXPECT_EQ(SingleSpectrum(work, work.m_frameLength - 1024, 0.0005), 0);
    EXPECT_EQ(SingleSpectrum(work, work.m_frameLength - 1023, 0.0005), 2);
}

}  // namespace
