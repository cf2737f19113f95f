// The program's analysis against the plain transcription of the algorithms
// kept in bench/ (compiled into this test only): equal decibel matrices on a
// short speech-like section in both sense modes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "analysis/Spectrum.h"
#include "analysis_signals.h"
#include "wave/CWavPara.h"
#include "bench/reference_analysis.cpp"

namespace {

// Share of values within 1e-6 dB of the reference; a value that is not a
// number counts as different.
double ShareWithin(const std::vector<double>& expected, const double* actual)
{
    // The share is close / expected.size(), so an empty expected vector gives 0/0, which is not a
    // number and fails the EXPECT_GE checks below. The actual pointer carries no length and must
    // reach at least as many values as expected.
    std::size_t close = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::fabs(expected[i] - actual[i]) <= 1e-6) ++close;
    return static_cast<double>(close) / expected.size();
}

struct RunCase {
    const char* name;
    int sampleRate, fftSize, hop, sliceCount, fine;
};

TEST(AnalysisAgainstReference, spectrogramDecibelsAreEqual)
{
    // The last row takes in the pause: at 16 kHz a signal cycle is 9600 samples and its pause
    // starts at 8000. Slice 55 covers samples 7040 to 8063, so slices 55 to 59 run into it.
    const RunCase cases[] = {
        {"44.1 kHz normal", 44100, 4096, 512, 12, 0},
        {"44.1 kHz fine", 44100, 4096, 512, 12, 1},
        {"16 kHz fine with 32-point bands", 16000, 256, 100, 40, 1},
        {"16 kHz normal, slices in the pause", 16000, 1024, 128, 60, 0},
    };
    for (const RunCase& c : cases) {
        // The section is hop + 100 samples longer than the frame of fftSize + hop * (sliceCount -
        // 1) samples that the slices cover.
        const std::vector<double> section =
            analysis_signals::SpeechLike(c.fftSize + c.hop * c.sliceCount + 100, c.sampleRate, 21);
        const std::size_t count = static_cast<std::size_t>(c.sliceCount) * (c.fftSize / 2);
        std::vector<double> ps(count), ar(count), ds(count), dr(count);
        reference::Spectrogram(section.data(), c.fftSize, c.hop, c.sliceCount, c.fine, 0.0005,
                               ps.data(), ar.data(), ds.data(), dr.data());

        CWorkMemory work;
        // Prepare takes fine before hop, while the reference takes hop and sliceCount before fine.
        // All are plain ints, so the compiler will not notice a swap.
        ASSERT_EQ(work.Prepare(c.fftSize, static_cast<int>(section.size()), c.fine, c.hop,
                               c.sliceCount),
                  0);
        // The copy has to follow Prepare, which allocates the frame array and sets m_frameLength.
        std::copy(section.begin(), section.begin() + work.m_frameLength, work.m_frameSamples.get());
        ASSERT_EQ(ComputeSpectrogram(work, 0.0005, {}, {}), kRunDone);
        FinishSpectrogram(work);
        // For 12 slices of 2048 bins, 0.9999 of 24576 values leaves room for 2 that differ. For 40
        // slices of 128 bins it leaves room for none.
        EXPECT_GE(ShareWithin(ds, work.m_stdDb.get()), 0.9999) << c.name;
        EXPECT_GE(ShareWithin(dr, work.m_recoveryDb.get()), 0.9999) << c.name;
    }
}

// Real speech the analysis was not tuned on: a stretch of the bundled
// recording 20 s in (the benchmarks use its first ten seconds).
TEST(AnalysisAgainstReference, spectrogramDecibelsAreEqualOnHeldOutSpeech)
{
    CWavPara wave;
    ASSERT_EQ(wave.ReadWave(LARKSPAN_SOURCE_DIR "/samples/talk.wav"), 0);
    // The start is set before LoadSection so that the section is loaded from there; 20 s at 44100
    // samples a second is 882000.
    wave.m_sectionStart = 882000;
    wave.LoadSection();
    const int f = 4096, hop = 512, k = 24;
    const std::size_t count = static_cast<std::size_t>(k) * (f / 2);
    for (int fine : {0, 1}) {
        std::vector<double> ps(count), ar(count), ds(count), dr(count);
        reference::Spectrogram(wave.m_sectionSamples.get(), f, hop, k, fine, 0.0005, ps.data(),
                               ar.data(), ds.data(), dr.data());
        CWorkMemory work;
        // The frame needs 4096 + 23 * 512 = 15872 samples. A shorter section makes Prepare fail
        // and ends the test before the copy.
        ASSERT_EQ(work.Prepare(f, wave.m_sectionLength, fine, hop, k), 0);
        std::copy(wave.m_sectionSamples.get(), wave.m_sectionSamples.get() + work.m_frameLength,
                  work.m_frameSamples.get());
        ASSERT_EQ(ComputeSpectrogram(work, 0.0005, {}, {}), kRunDone);
        FinishSpectrogram(work);
        EXPECT_GE(ShareWithin(ds, work.m_stdDb.get()), 0.9999) << fine;
        EXPECT_GE(ShareWithin(dr, work.m_recoveryDb.get()), 0.9999) << fine;
    }
}

TEST(AnalysisAgainstReference, singleSpectrumDecibelsAreEqual)
{
    const std::vector<double> section = analysis_signals::SpeechLike(20000, 44100, 5);
    for (int fine : {0, 1}) {
        // All three windows lie in the vowel, which lasts 17640 samples at this rate, but at
        // different pitches: about 110, 118 and 135 Hz.
        for (int start : {0, 3000, 9000}) {
            const int f = 2048, h = f / 2;
            std::vector<double> ps(h), ds(h), ar(h), dr(h);
            // The outputs here go ps, ds, ar, dr, whereas reference::Spectrogram takes ps, ar, ds,
            // dr.
            reference::SingleSpectrum(section.data() + start, f, fine, 0.0005, ps.data(),
                                      ds.data(), ar.data(), dr.data());
            CSliceWorkspace workspace;
            std::vector<double> ps2(h), ds2(h), ar2(h), dr2(h);
            ASSERT_EQ(SingleSpectrum(workspace, section.data() + start, f, fine, 0.0005,
                                     ps2.data(), ds2.data(), ar2.data(), dr2.data()),
                      0);
            // The share is exactly 1.0 only if all 1024 bins agree, so no outlier is allowed here.
            EXPECT_EQ(ShareWithin(ds, ds2.data()), 1.0) << fine << " " << start;
            EXPECT_EQ(ShareWithin(dr, dr2.data()), 1.0) << fine << " " << start;
        }
    }
}

}  // namespace
