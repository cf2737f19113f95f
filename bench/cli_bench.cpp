// The command line as the user waits for it, whole processes measured from
// outside, side by side with the plain reference transcription in the same
// run:
//   1. larkspan-cli spectrogram (normal and fine) on the first ten seconds
//      of the bundled sample (F 4096, hop 512, K 853) against the
//      reference's whole run on the same section;
//   2. both again with the process held to 1, 2, 4 and 8 cores (its
//      affinity mask, as taskset sets it);
//   3. larkspan-cli picture over a 20-minute recording (120 sections), on
//      1, 2, 4 and 8 cores, and its peak memory;
//   4. with LARKSPAN_BENCH_BASELINE=1 also the old way for comparison: 120
//      spectrogram runs, one per section, each reading the whole file.
// Prints medians of several runs and the core count.  The machine should be
// quiet: the load average is printed too.
//
// Run from the build tree: cli_bench [runs]; LARKSPAN_BENCH_CLI names
// another larkspan-cli to measure.
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ParallelFor.h"
#include "reference_analysis.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ProcessResult {
    double seconds = -1.0;  // wall time
    double cpu = -1.0;      // user + system time of the process (all its threads)
    long peakKb = 0;
};

// Runs args[0] with the argument vector on the first `cores` cores of the
// current mask (all when cores is 0); wall time and peak resident memory.
ProcessResult RunProcess(const std::vector<std::string>& args, int cores = 0)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (cores > 0) {
            cpu_set_t mask, all;
            sched_getaffinity(0, sizeof all, &all);
            CPU_ZERO(&mask);
            int taken = 0;
            for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c)
                if (CPU_ISSET(c, &all)) {
                    CPU_SET(c, &mask);
                    ++taken;
                }
            sched_setaffinity(0, sizeof mask, &mask);
        }
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec * 1e-6;
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpu, usage.ru_maxrss};
}

double Median(std::vector<double> v)
{
    if (v.empty()) return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

ProcessResult MedianRun(const std::vector<std::string>& args, int runs, int cores = 0)
{
    std::vector<double> times, cpus;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const ProcessResult r = RunProcess(args, cores);
        if (r.seconds < 0) return {};
        times.push_back(r.seconds);
        cpus.push_back(r.cpu);
        peak = std::max(peak, r.peakKb);
    }
    return {Median(times), Median(cpus), peak};
}

double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Wall and CPU time of the reference's whole run (one thread).
ProcessResult ReferenceRun(const std::vector<double>& section, int fine, int runs)
{
    const int f = 4096, hop = 512, k = (static_cast<int>(section.size()) - f - 1) / hop;
    const std::size_t size = static_cast<std::size_t>(k) * (f / 2);
    std::vector<double> ps(size), ar(size), ds(size), dr(size);
    std::vector<double> times, cpus;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const double cpu = ThreadCpu();
        reference::Spectrogram(section.data(), f, hop, k, fine, static_cast<double>(0.0005f),
                               ps.data(), ar.data(), ds.data(), dr.data());
        cpus.push_back(ThreadCpu() - cpu);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return {Median(times), Median(cpus), 0};
}

// A 20-minute mono recording made of the bundled sample, each repetition a
// little louder or softer (any speech will do for timing).
bool MakeLongRecording(const std::string& path, const CWavPara& sample)
{
    const std::int64_t total = 20LL * 60 * 44100;
    if (fs::exists(path) && fs::file_size(path) == static_cast<std::uintmax_t>(44 + 2 * total)) return true;
    std::ofstream file(path, std::ios::binary);
    const auto header = MakeWavHeader(44100, 16, static_cast<std::uint32_t>(total));
    file.write(reinterpret_cast<const char*>(header.data()), header.size());
    const std::int16_t* source = sample.m_cache[0].get();
    const std::int64_t length = sample.m_totalLength;
    std::vector<std::int16_t> block(static_cast<std::size_t>(length));
    for (std::int64_t at = 0, round = 0; at < total; at += length, ++round) {
        const double gain = 0.6 + 0.1 * (round % 5);
        for (std::int64_t i = 0; i < length; ++i) block[i] = static_cast<std::int16_t>(source[i] * gain);
        const std::int64_t n = std::min(length, total - at);
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(2 * n));
    }
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // LARKSPAN_BENCH_CLI measures another build of the program (an older
    // one, for a before-and-after table).
    const char* otherCli = std::getenv("LARKSPAN_BENCH_CLI");
    const std::string cli = otherCli != nullptr ? otherCli : LARKSPAN_CLI_PATH;
    const std::string sample = LARKSPAN_SOURCE_DIR "/samples/talk.wav";
    const fs::path dir = fs::temp_directory_path() / "larkspan-cli-bench";
    fs::create_directories(dir);
    double load[3] = {};
    getloadavg(load, 3);
    const int cores = AllCores();
    std::printf("cli_bench: %d cores, load average %.2f %.2f %.2f, medians of %d runs\n", cores,
                load[0], load[1], load[2], runs);

    CWavPara wave;
    wave.m_cacheLength = 1 << 30;
    if (wave.ReadWave(sample) != 0) {
        std::fprintf(stderr, "cannot read %s\n", sample.c_str());
        return 1;
    }
    wave.LoadSection();
    const std::vector<double> section(wave.m_sectionSamples.get(),
                                      wave.m_sectionSamples.get() + wave.m_sectionLength);

    std::printf("\n1. larkspan-cli spectrogram, whole process, against the reference's run\n");
    for (int fine = 0; fine <= 1; ++fine) {
        std::vector<std::string> args = {cli, "spectrogram", sample, "--out", (dir / "spectrogram").string()};
        if (fine) args.push_back("--fine");
        const ProcessResult reference = ReferenceRun(section, fine, fine ? 1 : 3);
        const ProcessResult program = MedianRun(args, runs);
        std::printf("  %-6s reference %7.3f s   larkspan-cli %6.3f s   ratio %5.1fx   (cpu: %.3f s "
                    "against %.3f s, %.1fx)   peak %ld MB\n",
                    fine ? "fine" : "normal", reference.seconds, program.seconds,
                    reference.seconds / program.seconds, reference.cpu, program.cpu,
                    reference.cpu / program.cpu, program.peakKb / 1024);
    }

    std::printf("\n2. scaling of larkspan-cli spectrogram (process held to the first N cores)\n");
    for (int fine = 0; fine <= 1; ++fine) {
        std::vector<std::string> args = {cli, "spectrogram", sample, "--out", (dir / "spectrogram").string()};
        if (fine) args.push_back("--fine");
        std::printf("  %-6s", fine ? "fine" : "normal");
        double one = 0.0;
        for (int n : {1, 2, 4, 8}) {
            if (n > cores) break;
            const ProcessResult r = MedianRun(args, runs, n);
            if (n == 1) one = r.seconds;
            std::printf("   %d: %.3f s (%.1fx, cpu %.3f s)", n, r.seconds, one / r.seconds, r.cpu);
        }
        std::printf("\n");
    }

    const std::string longWav = (dir / "talk-20min.wav").string();
    if (!MakeLongRecording(longWav, wave)) {
        std::fprintf(stderr, "cannot write %s\n", longWav.c_str());
        return 1;
    }
    std::printf("\n3. larkspan-cli picture over a 20-minute recording (120 sections)\n");
    for (int fine = 0; fine <= 1; ++fine) {
        std::vector<std::string> args = {cli, "picture", longWav, "--out", (dir / "pictures").string()};
        if (fine) args.push_back("--fine");
        std::printf("  %-6s", fine ? "fine" : "normal");
        double one = 0.0;
        long peak = 0;
        for (int n : {1, 2, 4, 8}) {
            if (n > cores) break;
            if (fine && n < std::min(cores, 8)) continue;  // fine mode: all cores only (minutes on one)
            const ProcessResult r = MedianRun(args, n == 1 ? 1 : std::min(runs, 3), n);
            if (n == 1) one = r.seconds;
            peak = r.peakKb;
            if (one > 0)
                std::printf("   %d: %.2f s (%.1fx, cpu %.2f s)", n, r.seconds, one / r.seconds, r.cpu);
            else
                std::printf("   %d: %.2f s (cpu %.2f s)", n, r.seconds, r.cpu);
        }
        std::printf("   peak %ld MB on %d cores\n", peak / 1024, std::min(cores, 8));
    }

    if (std::getenv("LARKSPAN_BENCH_BASELINE") != nullptr) {
        std::printf("\n4. the old way: 120 spectrogram runs, one per section\n");
        const auto start = Clock::now();
        for (int s = 0; s < 120; ++s) {
            const ProcessResult r = RunProcess({cli, "spectrogram", longWav, "--out", (dir / "old").string(),
                                                "--section-start", std::to_string(s * 441000)});
            if (r.seconds < 0) {
                std::printf("  run %d failed\n", s);
                break;
            }
        }
        std::printf("  120 runs: %.2f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    }
    fs::remove_all(dir / "spectrogram");
    fs::remove_all(dir / "pictures");
    fs::remove_all(dir / "old");
    return 0;
}
