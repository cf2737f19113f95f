// Spectrogram run of the program against the plain reference transcription,
// side by side in one run, on a 10-s 44.1 kHz speech section (F 4096, hop
// 512, K 853, noise 0.0005), in both sense modes: the program on one thread
// and on all cores.  Before timing, both decibel matrices of the program are
// compared with the reference's (bit-equal bins, bins within 1e-6 dB, the
// largest difference).  At the end the ratios reference/program are printed.
// Beside the run, the pitch extraction on its finished picture is timed
// and printed as a share of the run on all cores.
//
// Run: analysis_bench [--benchmark_...]; the speech file is
// LARKSPAN_SPEECH_WAV or the bundled samples/talk.wav (its first ten
// seconds form the section).  Setting
// LARKSPAN_BENCH_SKIP_EQUALITY skips the comparison (for profiling).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Pitch.h"
#include "analysis/Fft.h"
#include "analysis/FftwPlans.h"
#include "analysis/ParallelFor.h"
#include "analysis/Spectrogram.h"
#include "reference_analysis.h"
#include "wave/CWavPara.h"

namespace {

constexpr int kFftSize = 4096;
constexpr int kHop = 512;
// Widened from float, so the value is the float nearest 0.0005 and not the double 0.0005. Program
// and reference are both given this constant, which keeps their results comparable.
constexpr double kNoise = static_cast<double>(0.0005f);

// Filled once by LoadSpeech, together with g_sliceCount, before the benchmarks start; afterwards
// the workers of BM_FineLimit read it without locking.
std::vector<double> g_section;
int g_sliceCount = 0;
int g_sampleRate = 44100;

// Speech the analysis was not tuned on, for the equality check: the
// bundled recording from 20 s on, and LARKSPAN_HELDOUT_WAV when set (for
// example a sentence spoken by espeak-ng at 44.1 kHz).
struct HeldOut {
    std::string name;
    std::vector<double> section;
};
std::vector<HeldOut> g_heldOut;

// A recording that cannot be used is reported and left out, while a failure in LoadSpeech ends the
// bench.
void LoadHeldOut()
{
    auto add = [](const std::string& path, int start, const std::string& name) {
        CWavPara wave;
        // Past the start there must be room for ten slices: from sample 0 that is 4096 + 10 * 512
        // + 1 = 9217 samples, and (9217 - 4096 - 1) / 512 = 10.
        if (wave.ReadWave(path) != 0 || wave.m_totalLength < start + kFftSize + 10 * kHop + 1) {
            std::fprintf(stderr, "held-out speech %s not usable\n", path.c_str());
            return;
        }
        // Pulls the start back where a whole section would run past the end: with 1200000 samples
        // and a section of 441000 it becomes 759000 instead of 882000. It has to be set before
        // LoadSection fills the samples.
        wave.m_sectionStart = std::min(start, wave.m_totalLength - wave.m_sectionLength);
        wave.LoadSection();
        // The samples are copied out because `wave` and its buffer end with this call.
        g_heldOut.push_back({name, std::vector<double>(wave.m_sectionSamples.get(),
                                                       wave.m_sectionSamples.get() + wave.m_sectionLength)});
    };
    add(LARKSPAN_SOURCE_DIR "/samples/talk.wav", 882000, "bundled sample from 20 s on");
    if (const char* path = std::getenv("LARKSPAN_HELDOUT_WAV")) add(path, 0, path);
}

bool LoadSpeech()
{
    const char* env = std::getenv("LARKSPAN_SPEECH_WAV");
    const std::string path = env != nullptr ? env : LARKSPAN_SOURCE_DIR "/samples/talk.wav";
    CWavPara wave;
    const int result = wave.ReadWave(path);
    if (result != 0) {
        std::fprintf(stderr, "cannot read %s (result %d); run bench/make_speech.sh first\n",
                     path.c_str(), result);
        return false;
    }
    wave.LoadSection();
    g_section.assign(wave.m_sectionSamples.get(),
                     wave.m_sectionSamples.get() + wave.m_sectionLength);
    // Ten seconds at 44100 Hz give (441000 - 4096 - 1) / 512 = 853 slices, rounded down. The last
    // one starts at 852 * 512 = 436224 and ends before 440320, inside the section. RunReference
    // and CheckEquality repeat this formula; change them together, or the matrices differ in size.
    g_sliceCount = (wave.m_sectionLength - kFftSize - 1) / kHop;
    g_sampleRate = wave.m_sampleFreq;
    std::printf("speech: %s, %d samples at %d Hz, K %d\n", path.c_str(), wave.m_sectionLength,
                wave.m_sampleFreq, g_sliceCount);
    return g_sliceCount >= 10;
}

struct Matrices {
    std::vector<double> stdPower, recoveryPower, stdDb, recoveryDb;
};

Matrices RunReference(int fine, const std::vector<double>& section = g_section)
{
    const int sliceCount = (static_cast<int>(section.size()) - kFftSize - 1) / kHop;
    const std::size_t size = static_cast<std::size_t>(sliceCount) * (kFftSize / 2);
    Matrices m{std::vector<double>(size), std::vector<double>(size), std::vector<double>(size),
               std::vector<double>(size)};
    reference::Spectrogram(section.data(), kFftSize, kHop, sliceCount, fine, kNoise,
                           m.stdPower.data(), m.recoveryPower.data(), m.stdDb.data(),
                           m.recoveryDb.data());
    return m;
}

// `work` must have been prepared for the same section length, F and hop. The samples are copied in
// on each call, so the timed runs include the copy. The decibel matrices are read only after
// FinishSpectrogram.
void RunProgram(CWorkMemory& work, int threads, const std::vector<double>& section = g_section)
{
    std::copy(section.begin(), section.begin() + work.m_frameLength, work.m_frameSamples.get());
    ComputeSpectrogram(work, kNoise, {}, {}, threads);
    FinishSpectrogram(work, threads);
}

void Compare(const char* label, const std::vector<double>& expected, const double* actual)
{
    std::size_t equal = 0, close = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double d = std::fabs(expected[i] - actual[i]);
        // Bits are compared, not values: 0.0 and -0.0 count as different here, though their
        // difference of 0 still counts as close.
        if (std::memcmp(&expected[i], &actual[i], sizeof(double)) == 0) ++equal;
        if (d <= 1e-6) ++close;
        if (!(d <= largest)) largest = d;
    }
    const double n = static_cast<double>(expected.size());
    // Four decimals let a single bin show: one mismatch in 853 * 2048 = 1746944 bins leaves
    // 99.99994%, printed as 99.9999%.
    std::printf("  %-22s bit-equal %.4f%%  within 1e-6 dB %.4f%%  largest difference %.3g dB\n",
                label, 100.0 * equal / n, 100.0 * close / n, largest);
}

// Only prints; a difference neither stops the bench nor changes its exit status. The slice count
// comes from the section passed in, since a held-out one may be shorter than g_section.
void CheckEquality(const std::string& name, const std::vector<double>& section)
{
    const int sliceCount = (static_cast<int>(section.size()) - kFftSize - 1) / kHop;
    for (int fine = 0; fine <= 1; ++fine) {
        const Matrices ref = RunReference(fine, section);
        CWorkMemory work;
        work.Prepare(kFftSize, static_cast<int>(section.size()), fine, kHop, sliceCount);
        RunProgram(work, 0, section);
        std::printf("equality with the reference, %s mode, %s (K %d):\n", fine ? "fine" : "normal",
                    name.c_str(), sliceCount);
        Compare("standard dB", ref.stdDb, work.m_stdDb.get());
        Compare("recovery dB", ref.recoveryDb, work.m_recoveryDb.get());
    }
}

// What fine mode cannot do without, given the algorithm: per slice the
// forward and inverse transform of the whitening and the 31 transforms of
// the band signals (F points each), and the phases of 31 bands at every
// one of the F positions by the vector arctangent.  The band values
// themselves, the unwrapping and the decibel conversion come on top.
void BM_FineLimit(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const int bands = 31;
    const std::size_t f = kFftSize, bins = f / 2 + 1;
    // The plans are made before the timing and shared by the workers: FFTW's planner is not
    // thread-safe, but executing a finished plan on other arrays is. Those arrays need the
    // alignment the plan was made for, so keep taking them from AllocateDoubles and
    // AllocateComplex.
    const fftw_plan forward = RealForwardPlan(kFftSize);
    const fftw_plan inverse = RealInversePlan(kFftSize);
    const fftw_plan many = InterleavedForwardPlan(kFftSize, bands, 32);
    for (auto _ : state) {
        ParallelChunks(static_cast<std::size_t>(g_sliceCount), threads,
                       [&](int, std::size_t begin, std::size_t end) {
            // Each chunk has its own buffers, so the workers write no shared memory. Allocating
            // and filling them is timed, but once per chunk and not per slice. `signal` holds 32
            // values per position although 31 bands are transformed, to match the 32 given to the
            // plan.
            FftwDoubles in = AllocateDoubles(f), signal = AllocateDoubles(32 * f);
            FftwDoubles re = AllocateDoubles(bands * f), im = AllocateDoubles(bands * f),
                        phase = AllocateDoubles(bands * f);
            FftwComplexes spectrum = AllocateComplex(bins), out = AllocateComplex(bands * bins);
            for (std::size_t i = 0; i < 32 * f; ++i) signal[i] = g_section[i % g_section.size()];
            for (std::size_t i = 0; i < bands * f; ++i) {
                re[i] = g_section[i % g_section.size()];
                // The shift by 777 makes im differ from re; with equal parts the phases of nonzero
                // bins would all be 45 or -135 degrees.
                im[i] = g_section[(i + 777) % g_section.size()];
            }
            for (std::size_t k = begin; k < end; ++k) {
                std::copy(g_section.begin() + k * kHop, g_section.begin() + k * kHop + f, in.get());
                fftw_execute_dft_r2c(forward, in.get(), spectrum.get());
                // The inverse overwrites `in` and may destroy `spectrum`; both are refilled for
                // the next slice, so neither can carry anything over.
                fftw_execute_dft_c2r(inverse, spectrum.get(), in.get());
                PhasesOfBins(re.get(), im.get(), phase.get(), static_cast<int>(bands * f));
                fftw_execute_dft_r2c(many, signal.get(), out.get());
                benchmark::DoNotOptimize(phase.get());
                benchmark::DoNotOptimize(out.get());
            }
        });
    }
}

void BM_Reference(benchmark::State& state)
{
    const int fine = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(RunReference(fine));
}

// One CWorkMemory serves all iterations, whereas RunReference allocates its four matrices on each
// call and BM_Reference times that as well.
void BM_Program(benchmark::State& state)
{
    const int fine = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    CWorkMemory work;
    work.Prepare(kFftSize, static_cast<int>(g_section.size()), fine, kHop, g_sliceCount);
    RunProgram(work, threads);  // workspaces and plans are made once, outside the timing
    for (auto _ : state) {
        RunProgram(work, threads);
        benchmark::DoNotOptimize(work.m_recoveryDb.get());
    }
}

// Pitch extraction on the finished picture of a run (recovery shown).
void BM_Pitch(benchmark::State& state)
{
    const int fine = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    CWorkMemory work;
    work.Prepare(kFftSize, static_cast<int>(g_section.size()), fine, kHop, g_sliceCount);
    // Run once before the timing; the iterations extract again from this same picture, so the
    // run's own cost stays out of the figure.
    RunProgram(work, 0);
    for (auto _ : state) {
        ExtractPitchCurves(work, g_sampleRate, kRecoveryShown, threads);
        benchmark::DoNotOptimize(work.m_pitchHz.get());
    }
}

// Collects the mean real time per iteration of every benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Aggregate rows such as means and medians are passed over. The accumulated time is in
        // seconds whatever unit a benchmark prints in: 2 iterations taking 12 s together are
        // stored as 6.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
    }
    // Keyed by the full name, to which the library appends arguments and options, as in
    // "program/fine/1thread/1/1/real_time"; main therefore looks entries up by prefix.
    std::map<std::string, double> times;
};

}  // namespace

// The order matters: Initialize takes the library's flags, loading and comparing come before any
// timing, and the ratios need the times of the finished run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!LoadSpeech()) return 1;
    LoadHeldOut();
    if (std::getenv("LARKSPAN_BENCH_SKIP_EQUALITY") == nullptr) {
        CheckEquality("tuning section (first 10 s of the sample)", g_section);
        for (const HeldOut& h : g_heldOut) CheckEquality("held out: " + h.name, h.section);
    }

    const int cores = AllCores();
    std::printf("%d cores\n", cores);
    for (int fine = 0; fine <= 1; ++fine) {
        const char* mode = fine ? "fine" : "normal";
        benchmark::RegisterBenchmark((std::string("reference/") + mode).c_str(), BM_Reference)
            ->Args({fine})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
        // UseRealTime goes by wall time: the CPU time of the main thread would miss what other
        // workers do.
        benchmark::RegisterBenchmark((std::string("program/") + mode + "/1thread").c_str(),
                                     BM_Program)
            ->Args({fine, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("program/") + mode + "/allcores").c_str(),
                                     BM_Program)
            ->Args({fine, cores})->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("pitch/") + mode + "/1thread").c_str(), BM_Pitch)
            ->Args({fine, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("pitch/") + mode + "/allcores").c_str(), BM_Pitch)
            ->Args({fine, cores})->Unit(benchmark::kMillisecond)->UseRealTime();
        // 1 and the full core count are registered above already, so on 8 cores this adds 2 and 4.
        for (int threads : {1, 2, 4, 8})
            if (threads < cores && threads > 1)
                benchmark::RegisterBenchmark((std::string("program/") + mode + "/" + std::to_string(threads) + "threads").c_str(), BM_Program)
                    ->Args({fine, threads})->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark("limit/fine/allcores", BM_FineLimit)
        ->Args({cores})->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nratios (reference time / program time), %d cores:\n", cores);
    for (const char* mode : {"normal", "fine"}) {
        // Returns 0.0 when a --benchmark_filter left the benchmark out; the row is then omitted
        // below, which also avoids dividing by zero.
        auto find = [&](const std::string& prefix) {
            for (const auto& [name, time] : reporter.times)
                if (name.rfind(prefix, 0) == 0) return time;
            return 0.0;
        };
        const double ref = find(std::string("reference/") + mode);
        const double one = find(std::string("program/") + mode + "/1thread");
        const double all = find(std::string("program/") + mode + "/allcores");
        if (ref > 0 && one > 0 && all > 0)
            std::printf("  %-6s  1 thread %.1fx   all cores %.1fx\n", mode, ref / one, ref / all);
    }
    std::printf("\npitch extraction beside the run (K %d, F %d), %d cores:\n", g_sliceCount, kFftSize, cores);
    for (const char* mode : {"normal", "fine"}) {
        auto time = [&](const std::string& prefix) {
            for (const auto& [name, seconds] : reporter.times)
                if (name.rfind(prefix, 0) == 0) return seconds;
            return 0.0;
        };
        const double runOne = time(std::string("program/") + mode + "/1thread");
        const double runAll = time(std::string("program/") + mode + "/allcores");
        const double one = time(std::string("pitch/") + mode + "/1thread");
        const double all = time(std::string("pitch/") + mode + "/allcores");
        // The percentage relates pitch to the run at the same thread count and is not a share of
        // their sum: 5 ms beside a 200 ms run is 2.5%.
        if (runOne > 0 && runAll > 0 && one > 0 && all > 0)
            std::printf("  %-6s  1 thread: run %.1f ms, pitch %.2f ms (%.1f%%)   all cores: run %.1f ms, "
                        "pitch %.2f ms (%.1f%%)\n",
                        mode, 1e3 * runOne, 1e3 * one, 100.0 * one / runOne, 1e3 * runAll, 1e3 * all,
                        100.0 * all / runAll);
    }
    {
        // Both times are from all cores. A quotient of 1.50 means fine mode takes half as long
        // again as the bare transforms and arctangents of BM_FineLimit.
        double fine = 0, limit = 0;
        for (const auto& [name, time] : reporter.times) {
            if (name.rfind("program/fine/allcores", 0) == 0) fine = time;
            if (name.rfind("limit/fine/allcores", 0) == 0) limit = time;
        }
        if (fine > 0 && limit > 0)
            std::printf("  fine mode on all cores against its limit: %.2fx\n", fine / limit);
    }
    benchmark::Shutdown();
    return 0;
}
