// Pitch and harmonics: the bin ranges of the search, the octave step, the
// second-harmonic test, the 2-kHz and 6-kHz rules, the voicing gate, the
// scales, and the whole extraction against the plain transcription kept in
// bench/ (compiled into this test only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Pitch.h"
#include "analysis/Spectrogram.h"
#include "analysis_signals.h"
#include "bench/reference_pitch.cpp"

namespace {

constexpr int kRate = 16000;
constexpr int kBins = 1024;             // F 2048
constexpr double kBinHz = 7.8125;       // 16000 / 2048
constexpr double kAnchorLevel = -20.0;  // level of the anchor slice

// A picture at 16 kHz with F 2048: every standard bin at -80 dB and every
// recovery bin at -100 dB until a case sets them.  Unless told otherwise two
// anchor slices follow the case slices: one with a pitch at bin 60 and the
// level kAnchorLevel, and a silent one (level -160), so that a case's level
// ends as LevelOf(dB) after the scaling.
struct Picture {
    explicit Picture(int caseSlices, bool anchors = true)
        : cases(caseSlices), K(caseSlices + (anchors ? 2 : 0)),
          std(static_cast<std::size_t>(K) * kBins, -80.0),
          rec(static_cast<std::size_t>(K) * kBins, -100.0), pitch(K), level(K), power(K), harmonic(K)
    {
        if (!anchors) return;
        Voice(cases, 60);
        S(cases, 60) = kAnchorLevel;
        for (int j = 0; j < kBins; ++j) S(cases + 1, j) = -400.0;
    }
    double& S(int k, int j) { return std[static_cast<std::size_t>(k) * kBins + j]; }
    double& R(int k, int j) { return rec[static_cast<std::size_t>(k) * kBins + j]; }
    // A clear recovery peak at bin d with its second harmonic.
    void Voice(int k, int d)
    {
        R(k, d) = 0.0;
        R(k, 2 * d) = -20.0;
    }
    void Extract(int resultKind = kRecoveryShown, int threads = 1)
    {
        ExtractPitchCurves(std.data(), rec.data(), K, kBins, kRate, resultKind,
                           {pitch.data(), level.data(), power.data(), harmonic.data()}, threads);
    }
    static double LevelOf(double db) { return (db + 160.0) / (kAnchorLevel + 160.0) * 0.98; }

    int cases, K;
    std::vector<double> std, rec, pitch, level, power, harmonic;
};

TEST(PitchSearchBins, followFromTheBinWidth)
{
    struct Row {
        const char* name;
        int rate, bins;
        double binHz;
        int lo, hi, wide;
        double limit;
        int gate;
    };
    const Row rows[] = {
        {"16 kHz, F 2048", 16000, 1024, 7.8125, 12, 64, 1024, 256.0, 768},
        {"44.1 kHz, F 4096", 44100, 2048, 44100.0 / 4096, 9, 46, 743, 2000.0 / (44100.0 / 4096), 557},
        {"44.1 kHz, F 256: the search starts at bin 0", 44100, 128, 44100.0 / 256, 0, 2, 46,
         2000.0 / (44100.0 / 256), 34},
        {"1 kHz, F 256: ranges end at H, no gate", 1000, 128, 1000.0 / 256, 25, 128, 128, 512.0, 128},
    };
    for (const Row& r : rows) {
        const PitchBins b = PitchSearchBins(r.rate, r.bins);
        EXPECT_DOUBLE_EQ(b.binHz, r.binHz) << r.name;
        EXPECT_EQ(b.searchLo, r.lo) << r.name;
        EXPECT_EQ(b.searchHi, r.hi) << r.name;
        EXPECT_EQ(b.wideHi, r.wide) << r.name;
        EXPECT_DOUBLE_EQ(b.wideLimit, r.limit) << r.name;
        EXPECT_EQ(b.gateLo, r.gate) << r.name;
    }
}

struct Bin {
    int j;
    double db;
};

// Recovery values of a slice with its peak at bin 60 (0 dB) besides the
// background, and the bin the pitch should end on (-1: no pitch).
struct SearchRow {
    const char* name;
    std::vector<Bin> recovery;
    int pitchBin;
};

void ExpectSearch(const std::vector<SearchRow>& rows)
{
    for (const SearchRow& row : rows) {
        Picture p(1);
        p.R(0, 60) = 0.0;
        for (const Bin& b : row.recovery) p.R(0, b.j) = b.db;
        p.Extract();
        if (row.pitchBin < 0) {
            EXPECT_EQ(p.pitch[0], 0.0) << row.name;
            EXPECT_EQ(p.level[0], 0.0) << row.name;
            EXPECT_EQ(p.harmonic[0], 0.0) << row.name;
        } else {
            EXPECT_EQ(p.pitch[0], row.pitchBin * kBinHz) << row.name;
            EXPECT_DOUBLE_EQ(p.level[0], Picture::LevelOf(p.S(0, row.pitchBin))) << row.name;
        }
    }
}

TEST(PitchExtraction, stepsDownAnOctaveWhileTheBinThereIsWithin40Db)
{
    ExpectSearch({
        {"the peak alone stays", {{120, -20}}, 60},
        {"10 dB lower at bin 30: one octave down and no further", {{30, -10}, {15, -60}}, 30},
        {"exactly 40 dB lower is not within", {{120, -20}, {30, -40}}, 60},
        {"two octaves, never below 100 Hz (bin 12)", {{30, -10}, {15, -45}, {7, 0}}, 15},
        {"the strongest bin of 100..500 Hz wins, the lowest on ties", {{40, 0}, {80, -20}, {120, -20}}, 40},
    });
}

TEST(PitchExtraction, needsTheSecondHarmonicWithin40Db)
{
    ExpectSearch({
        {"at twice the bin", {{120, -39.9}}, 60},
        {"one bin below", {{119, -39.9}}, 60},
        {"one bin above", {{121, -39.9}}, 60},
        {"40 dB below", {{120, -40}}, -1},
        {"two bins off", {{122, -10}}, -1},
    });
}

TEST(PitchExtraction, aWidePeakAbove2KHzLeavesBin0)
{
    // Bin 256 is exactly 2000 Hz.  Above it the slice ends on bin 0: pitch 0,
    // the level of bin 0 of the standard picture, no harmonic sum.
    Picture p(2);
    for (int k : {0, 1}) {
        p.R(k, 60) = 0.0;
        p.R(k, 120) = -20.0;
        p.S(k, 0) = -50.0;
    }
    p.R(0, 256) = 5.0;
    p.R(1, 257) = 5.0;
    p.Extract();
    EXPECT_EQ(p.pitch[0], 60 * kBinHz);
    EXPECT_EQ(p.pitch[1], 0.0);
    EXPECT_DOUBLE_EQ(p.level[1], Picture::LevelOf(-50.0));
    EXPECT_EQ(p.harmonic[1], 0.0);
    EXPECT_GT(p.harmonic[0], 0.0);
}

TEST(PitchExtraction, energyAbove6KHzRulesThePitchOut)
{
    // Bin 768 is 6000 Hz.
    ExpectSearch({
        {"-39 dB just below 6 kHz", {{120, -20}, {767, -39}}, 60},
        {"-40.5 dB above 6 kHz", {{120, -20}, {900, -40.5}}, 60},
        {"-40 dB at 6 kHz", {{120, -20}, {768, -40}}, -1},
        {"-40 dB in the last bin", {{120, -20}, {1023, -40}}, -1},
    });
    // The slice power stays.
    Picture gated(1), kept(1);
    for (Picture* p : {&gated, &kept}) {
        p->Voice(0, 60);
        p->S(0, 60) = -30.0;
    }
    gated.R(0, 800) = -10.0;
    gated.Extract();
    kept.Extract();
    EXPECT_EQ(gated.pitch[0], 0.0);
    EXPECT_GT(kept.pitch[0], 0.0);
    EXPECT_EQ(gated.power[0], kept.power[0]);
}

TEST(PitchExtraction, slicesMoreThan30DbBelowTheLoudestHaveNoPitch)
{
    // Slice 1 is slice 0 lowered by 29 dB, slice 2 lowered by 31 dB.
    Picture p(3, false);
    for (int k = 0; k < 3; ++k) {
        const double shift = k == 0 ? 0.0 : k == 1 ? -29.0 : -31.0;
        for (int j = 0; j < kBins; ++j) p.S(k, j) += shift;
        p.S(k, 60) = -20.0 + shift;
        p.Voice(k, 60);
    }
    p.Extract();
    EXPECT_GT(p.pitch[1], 0.0);
    EXPECT_EQ(p.pitch[2], 0.0);
    EXPECT_DOUBLE_EQ(p.power[0], 1.0);
    EXPECT_NEAR(p.power[1], (160.0 - 29.0) / 160.0, 1e-12);
    EXPECT_NEAR(p.power[2], (160.0 - 31.0) / 160.0, 1e-12);
}

TEST(PitchExtraction, equalLevelsEverywhereBecome0)
{
    struct Row {
        const char* name;
        bool voiced;
    };
    for (const Row row : {Row{"no pitch anywhere", false}, Row{"the same level at every pitch", true}}) {
        Picture p(4, false);
        for (int k = 0; k < 4; ++k) {
            if (row.voiced)
                p.Voice(k, 40 + k);
            else
                p.R(k, 900) = -10.0;  // a fricative: no pitch
            p.S(k, 40 + k) = -30.0;
        }
        p.Extract();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(p.level[k], 0.0) << row.name;
            EXPECT_EQ(p.pitch[k] > 0.0, row.voiced) << row.name;
            EXPECT_NEAR(p.power[k], 1.0, 1e-12) << row.name;
            EXPECT_EQ(p.harmonic[k], row.voiced ? 1.0 : 0.0) << row.name;
        }
    }
}

TEST(PitchExtraction, theShownResultChangesOnlyTheHarmonicRule)
{
    // Slice 0: pitch bin 30 with harmonics at 60 and 90 at -20 dB in the
    // standard picture; at 90 the recovery lies 30 dB below the pitch, so
    // only the standard rule (within 6 dB of the standard level) counts it.
    // Slice 1: the same pitch with only its fundamental passing either rule.
    Picture p(2, false);
    for (int k : {0, 1}) {
        p.R(k, 30) = 0.0;
        p.R(k, 60) = k == 0 ? -10.0 : -30.0;
        p.R(k, 90) = -30.0;
    }
    p.S(0, 30) = p.S(0, 60) = p.S(0, 90) = -20.0;
    p.S(1, 30) = -26.0;
    p.Extract(kRecoveryShown);
    const std::vector<double> pitch = p.pitch, level = p.level, power = p.power;
    const double onRecovery = p.harmonic[1];
    p.Extract(kStandardShown);
    EXPECT_EQ(p.pitch, pitch);
    EXPECT_EQ(p.level, level);
    EXPECT_EQ(p.power, power);
    EXPECT_EQ(pitch[0], 30 * kBinHz);
    EXPECT_EQ(pitch[1], 30 * kBinHz);
    // recovery rule: {30, 60} against {30}; standard rule: {30, 60, 90} against {30}
    const double a20 = std::pow(10.0, -1.0), a26 = std::pow(10.0, -1.3);
    auto scaled = [](double ratio) { return (20.0 * std::log10(ratio) + 160.0) / 160.0; };
    EXPECT_DOUBLE_EQ(p.harmonic[0], 1.0);
    EXPECT_NEAR(onRecovery, scaled(a26 / (2 * a20)), 1e-12);
    EXPECT_NEAR(p.harmonic[1], scaled(a26 / (3 * a20)), 1e-12);
}

TEST(PitchExtraction, endsAtTheEdgesOfTheSpectrum)
{
    // One slice of 128 bins: recovery -100 dB besides the bins given.
    struct Row {
        const char* name;
        int rate;
        std::vector<Bin> recovery;
        double pitchHz;  // -1: no pitch
    };
    const Row rows[] = {
        // 44.1 kHz, F 256: 172 Hz per bin, the search starts at bin 0
        {"a wide peak above 2 kHz ends on bin 0", 44100, {{20, 0}}, 0.0},
        {"the octave step reaches bin 0 and stops", 44100, {{1, 0}, {0, -20}}, 0.0},
        // 1 kHz, F 256: 3.9 Hz per bin, the pitch search reaches H
        {"second harmonic beyond the last bin", 1000, {{100, 0}}, -1.0},
        {"second harmonic next to the last bin", 1000, {{64, 0}, {127, -10}}, 64 * 1000.0 / 256},
    };
    for (const Row& row : rows) {
        std::vector<double> s(128, -60.0), r(128, -100.0);
        for (const Bin& b : row.recovery) r[b.j] = b.db;
        double pitch = -1, level = 0, power = 0, harmonic = 0;
        ExtractPitchCurves(s.data(), r.data(), 1, 128, row.rate, kRecoveryShown,
                           {&pitch, &level, &power, &harmonic});
        EXPECT_EQ(pitch, std::max(row.pitchHz, 0.0)) << row.name;
        EXPECT_EQ(harmonic, row.pitchHz > 0.0 ? 1.0 : 0.0) << row.name;
    }
}

// The whole extraction on spectrograms of a speech-like signal against the
// plain transcription, in both sense modes, both shown results and on one
// and several threads; set-ups where the search starts at bin 0 or the
// second harmonic lies beyond the spectrum must end as well.
TEST(PitchExtraction, equalsTheReferenceOnSpeech)
{
    struct Row {
        const char* name;
        int rate, fftSize, hop, sliceCount;
        bool expectPitch;
    };
    const Row rows[] = {
        {"16 kHz, F 2048", 16000, 2048, 256, 120, true},
        {"44.1 kHz, F 4096", 44100, 4096, 1024, 60, true},
        {"44.1 kHz, F 256: search from bin 0", 44100, 256, 512, 80, false},
        {"1 kHz, F 256: second harmonic beyond the spectrum", 1000, 256, 64, 40, false},
    };
    for (const Row& row : rows) {
        for (int fine : {0, 1}) {
            const std::vector<double> section = analysis_signals::SpeechLike(
                row.fftSize + row.hop * row.sliceCount, row.rate, 5);
            CWorkMemory work;
            ASSERT_EQ(work.Prepare(row.fftSize, static_cast<int>(section.size()), fine, row.hop,
                                   row.sliceCount),
                      0);
            std::copy(section.begin(), section.begin() + work.m_frameLength, work.m_frameSamples.get());
            ASSERT_EQ(ComputeSpectrogram(work, 0.0005, {}, {}), kRunDone);
            FinishSpectrogram(work);
            const int K = row.sliceCount, H = row.fftSize / 2;
            for (int kind : {kStandardShown, kRecoveryShown}) {
                std::vector<double> pitch(K), level(K), power(K), harmonic(K);
                reference::ExtractPitch(work.m_stdDb.get(), work.m_recoveryDb.get(), K, H, row.rate,
                                        kind, pitch.data(), level.data(), power.data(), harmonic.data());
                for (int threads : {1, 4}) {
                    ASSERT_EQ(ExtractPitchCurves(work, row.rate, kind, threads), 0);
                    const std::string where = std::string(row.name) + (fine ? " fine" : " normal") +
                                              " kind " + std::to_string(kind) + " threads " +
                                              std::to_string(threads);
                    int pitched = 0;
                    for (int k = 0; k < K; ++k) {
                        EXPECT_EQ(work.m_pitchHz[k], pitch[k]) << where << " slice " << k;
                        EXPECT_NEAR(work.m_pitchLevel[k], level[k], 1e-12) << where << " slice " << k;
                        EXPECT_NEAR(work.m_slicePower[k], power[k], 1e-12) << where << " slice " << k;
                        EXPECT_NEAR(work.m_harmonicPower[k], harmonic[k], 1e-12) << where << " slice " << k;
                        pitched += pitch[k] >= 100.0 && pitch[k] < 500.0;
                    }
                    if (row.expectPitch) {
                        EXPECT_GT(pitched, K / 4) << where;
                    }
                }
            }
        }
    }
}

TEST(PitchExtraction, needsAPreparedMemoryAndASampleRate)
{
    CWorkMemory empty;
    EXPECT_EQ(ExtractPitchCurves(empty, 16000, kRecoveryShown), 2);

    CWorkMemory work;
    ASSERT_EQ(work.Prepare(256, 2000, 0, 100, 10), 0);
    std::fill(work.m_stdDb.get(), work.m_stdDb.get() + 10 * 128, -50.0);
    std::fill(work.m_recoveryDb.get(), work.m_recoveryDb.get() + 10 * 128, -50.0);
    std::fill(work.m_pitchHz.get(), work.m_pitchHz.get() + 10, 7.0);
    for (int rate : {0, -16000}) {
        EXPECT_EQ(ExtractPitchCurves(work, rate, kRecoveryShown), 2);
        EXPECT_EQ(work.m_pitchHz[0], 7.0) << "nothing written";
    }
    EXPECT_EQ(ExtractPitchCurves(work, 16000, kRecoveryShown), 0);
    EXPECT_EQ(work.m_pitchHz[0], 62.5) << "a flat picture: the lowest bin of the search";
}

}  // namespace
