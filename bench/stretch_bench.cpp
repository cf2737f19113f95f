// Slowed playback: (1) stretching one minute of speech at 0.75 on one core
// (the player's stretcher, rendered offline as larkspan-cli stretch does),
// as a share of the minute; (2) the time from the play command to the first
// non-silent buffer the sound device writes, at 0.75 against 1.0, measured
// side by side with SDL's disk driver (the file it writes is polled), each
// play started after the previous one was stretched to its end, as after a
// range heard whole; the first play after start-up also sets the engine up.
//
// Run: stretch_bench [--benchmark_repetitions=5 ...]; Release build only.
// The minute is the bundled speech sample repeated (LARKSPAN_BENCH_SPEECH
// names another 16-bit mono WAV file).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "playback/PlaybackMath.h"
#include "playback/SpeechStretcher.h"
#include "playback/gui/SoundPlayer.h"
#include "playback/gui/StretchedSound.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;

std::vector<int16_t> MinuteOfSpeech()
{
    const char* env = std::getenv("LARKSPAN_BENCH_SPEECH");
    const std::string path = env ? env : std::string(LARKSPAN_SOURCE_DIR) + "/samples/talk.wav";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> speech;
    for (std::size_t at = 44; at + 1 < file.size(); at += 2)
        speech.push_back(static_cast<int16_t>(file[at] | file[at + 1] << 8));
    std::vector<int16_t> minute;
    while (!speech.empty() && minute.size() < 60u * kRate)
        minute.insert(minute.end(), speech.begin(),
                      speech.begin() + static_cast<std::ptrdiff_t>(std::min(speech.size(), 60u * kRate - minute.size())));
    return minute;
}

const std::vector<int16_t>& Minute()
{
    static const std::vector<int16_t> minute = MinuteOfSpeech();
    return minute;
}

void BM_StretchMinuteOfSpeech(benchmark::State& state)
{
    const int speed = static_cast<int>(state.range(0));
    const std::vector<int16_t>& x = Minute();
    if (x.size() != 60u * kRate) {
        state.SkipWithError("no speech sample");
        return;
    }
    for (auto _ : state) {
        const std::vector<int16_t> out = playback::StretchSamples(x.data(), x.size(), kRate, speed);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StretchMinuteOfSpeech)->Arg(75)->Arg(50)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.error_occurred)
                continue;
            seconds[r.benchmark_name()].push_back(r.real_accumulated_time / double(r.iterations));
            cpuSeconds[r.benchmark_name()].push_back(r.cpu_accumulated_time / double(r.iterations));
        }
    }
    static double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> cpuSeconds;  // of the one thread that stretches
};

// ------------------------------------------------------------ first sound

off_t FileLength(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Waits until the device file holds a non-zero byte past `from`; the time
// that took, or a negative value after 5 s.
double UntilSound(const std::string& path, off_t from, Clock::time_point start)
{
    std::vector<char> buffer(1 << 16);
    off_t at = from;
    while (Clock::now() - start < std::chrono::seconds(5)) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f) {
            fseeko(f, at, SEEK_SET);
            std::size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
                if (std::any_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n),
                                [](char b) { return b != 0; })) {
                    std::fclose(f);
                    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                }
                at += static_cast<off_t>(n);
            }
            std::fclose(f);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// Device silent and its file settled, so that the next search starts on
// silence.
off_t Quiet(const std::string& path)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return FileLength(path);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What F9 does with a range of the frame: at 1.0 the range image and the
// simple range sound, at another speed the looped sound and its stretcher.
void FirstSound()
{
    const std::string dir = (std::filesystem::temp_directory_path() / "larkspan-stretch-bench").string();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/heard.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    // A buffer every millisecond: the device asks often, so what is measured
    // is the program's own delay.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    if (!InitSoundSystem()) {
        std::printf("first sound: no SDL disk driver\n");
        return;
    }
    // Ten seconds of speech, the default frame of a 44.1 kHz recording.
    const std::vector<int16_t> range(Minute().begin() + kRate, Minute().begin() + 11 * kRate);
    std::vector<uint8_t> image;
    std::vector<double> normal, slowed;
    {
        RangeSound plain;
        LoopedRangeSound looped;
        for (int trial = 0; trial < 15; ++trial) {
            off_t from = Quiet(path);
            auto start = Clock::now();
            const std::size_t size =
                playback::BuildRangeImage(image, range.data(), static_cast<int32_t>(range.size()), kRate);
            plain.Create(image.data(), size);
            plain.Play();
            normal.push_back(UntilSound(path, from, start));
            plain.Stop();

            from = Quiet(path);
            start = Clock::now();
            looped.Play(range.data(), static_cast<int32_t>(range.size()), kRate, 75, false, 0);
            slowed.push_back(UntilSound(path, from, start));
            // As after a range heard to its end: the stretch is complete (and
            // the stretcher for the next play at this speed set up).
            while (!looped.Rendered())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            looped.Stop();
        }
    }
    ShutdownSoundSystem();
    std::filesystem::remove_all(dir);
    const double a = Median(slowed), b = Median(normal);
    std::printf("first non-silent buffer after play, median of %zu (disk driver, 1 ms per buffer):\n",
                normal.size());
    std::printf("  at 1.00: %.1f ms; at 0.75: %.1f ms; difference %.1f ms; ratio %.2f\n", b, a, a - b,
                b > 0 ? a / b : 0.0);
    if (!slowed.empty())
        std::printf("  the first play after start-up (the engine set up cold): 1.00 %.1f ms, 0.75 %.1f ms\n",
                    normal.front(), slowed.front());
}

}  // namespace

int main(int argc, char** argv)
{
    std::printf("cores: %u (the stretcher runs on one thread)\n", std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const int speed : {75, 50, 150}) {
        const std::string name = "BM_StretchMinuteOfSpeech/" + std::to_string(speed) + "/real_time";
        const double s = MedianReporter::Median(reporter.seconds[name]);
        const double cpu = MedianReporter::Median(reporter.cpuSeconds[name]);
        if (s > 0)
            std::printf("stretching one minute of speech at %s on one core: %.2f s elapsed, %.2f s of processor "
                        "time; ratio to the minute %.3f elapsed, %.3f processor\n",
                        playback::FormatSpeed(speed).c_str(), s, cpu, s / 60.0, cpu / 60.0);
    }
    FirstSound();
    return 0;
}
