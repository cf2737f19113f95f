// Reading and saving a memo file of 10000 memos (years of notes on one long
// recording): ReadMemoFileAt against reading the file's bytes, and
// SaveMemoFile against writing the same bytes with the same sync and rename,
// both measured side by side in one run on a warm page cache; and the peak
// heap memory of a read and of a save against the file's size.
//
// Run: memo_file_bench [--benchmark_repetitions=5 ...]; the file is made in
// the temporary folder.  Build it in a Release tree.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "memo/MemoFile.h"
#include "wave/ParamBlock.h"

// --- heap accounting: every allocation of the program counts ---
// operator new is replaced by one on malloc that counts; GCC then takes the
// matching free in operator delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};

void Count(void* p)
{
    if (!p)
        return;
    const long long now = g_heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}
void Uncount(void* p)
{
    if (p)
        g_heapNow -= static_cast<long long>(malloc_usable_size(p));
}
}  // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    Count(p);
    return p;
}
void operator delete(void* p) noexcept
{
    Uncount(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Uncount(p);
    std::free(p);
}

namespace {

constexpr int kMemos = 10000;

std::string Dir() { return (std::filesystem::temp_directory_path() / "larkspan-memo-bench").string(); }
std::string MemoPath() { return Dir() + "/talk.lkp"; }

// The parameter text the program writes for a 20-minute recording at
// 44100 Hz with the default set-up.
std::string DefaultParameters()
{
    paramblock::ParamValues v;
    v.sampleFreq = 44100;
    v.quantBit = 16;
    v.channelCount = 1;
    v.totalLength = 52920000;
    v.ssftSize = 4096;
    v.interval = 512;
    v.repeatTimes = 853;
    v.noiseParameter = 0.0005f;
    v.executionSize = 440320;
    v.freqHigh = 8000;
    v.dBLow = -160.0;
    return paramblock::FormatBlock(v);
}

// Memos as a user makes them: a title, two items, a few priorities.
CMemoStore MakeStore()
{
    CMemoStore store;
    const std::string parameters = DefaultParameters();
    for (int i = 0; i < kMemos; ++i) {
        CMemoStore::NewMemo memo;
        memo.title = "memo " + std::to_string(i) + ": 語尾の上がり方 (rising end)";
        memo.titleX = 0.5f;
        memo.titleY = 0.75f;
        memo.titleFreq = 2000;
        memo.overviewX = static_cast<float>(i) / kMemos;
        memo.overviewY = 0.25f * static_cast<float>(i % 4);
        memo.paramText = parameters;
        memo.sectionStart = (i * 5292) / 441000 * 441000;
        memo.frameOffset = (i * 37) % 680;
        memo.sectionLength = 441000;
        const int32_t id = store.AddMemo(memo);
        store.AddItem(id, "F2 が下がる", 0.31f, 0.62f, 3040);
        store.AddItem(id, "[EslScript]=12 5 40", 0.1f, 0.1f, 7200);
        store.m_titleSubMemos.back().SetPriority(i % 3);
    }
    return store;
}

std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBytes(MemoPath()));
}

void BM_ReadMemoFile(benchmark::State& state)
{
    for (auto _ : state) {
        memo::MemoReadResult read = memo::ReadMemoFileAt(MemoPath());
        if (!read.read || read.content.store.Count() != kMemos) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(read);
    }
}

// The reference save: the same bytes written, synced and renamed over the
// file, as a save must do to be safe.
void BM_WriteFileBytes(benchmark::State& state)
{
    const std::string bytes = ReadBytes(MemoPath());
    const std::string path = Dir() + "/ref.lkp";
    const std::string temp = Dir() + "/ref-0.lkp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), path.c_str());
    }
}

void BM_SaveMemoFile(benchmark::State& state)
{
    const CMemoStore store = memo::ReadMemoFileAt(MemoPath()).content.store;
    const std::string path = Dir() + "/saved.lkp";
    const std::string temp = Dir() + "/saved-0.lkp";
    for (auto _ : state) {
        if (!memo::SaveMemoFile(store, path, temp).saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMemoFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveMemoFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Remembers each benchmark's real time per iteration for the ratio lines,
// which use the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.iterations <= 0 || r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            seconds[r.run_name.function_name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        }
    }
    double Median(const std::string& name)
    {
        std::vector<double>& v = seconds[name];
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> seconds;
};

// Peak heap bytes above what was in use before, while f runs.
template <typename F>
long long PeakHeap(F f)
{
    const long long base = g_heapNow.load();
    g_heapPeak = base;
    f();
    return g_heapPeak.load() - base;
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::create_directories(Dir());
    {
        const memo::SaveResult made = memo::SaveMemoFile(MakeStore(), MemoPath(), Dir() + "/talk-0.lkp");
        if (!made.saved) {
            std::fprintf(stderr, "cannot write %s\n", MemoPath().c_str());
            return 1;
        }
    }
    const double fileBytes = static_cast<double>(std::filesystem::file_size(MemoPath()));
    ReadBytes(MemoPath());  // warm the page cache
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("memo file: %d memos, %.1f MiB; %u cores\n", kMemos, fileBytes / (1 << 20), cores);

    CMemoStore store;
    const long long readPeak = PeakHeap([&] { store = memo::ReadMemoFileAt(MemoPath()).content.store; });
    const long long savePeak = PeakHeap([&] { memo::SaveMemoFile(store, Dir() + "/peak.lkp", Dir() + "/peak-0.lkp"); });
    std::printf("peak heap of a read: %.1f MiB (%.2f x the file); of a save: %.1f MiB (%.2f x the file)\n",
                readPeak / 1048576.0, readPeak / fileBytes, savePeak / 1048576.0, savePeak / fileBytes);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ratio = [&](const char* ours, const char* reference) {
        const double a = reporter.Median(ours);
        const double b = reporter.Median(reference);
        if (a > 0 && b > 0)
            std::printf("ratio %s / %s: %.2f (median %.1f ms / %.1f ms)\n", ours, reference, a / b, a * 1e3,
                        b * 1e3);
    };
    ratio("BM_ReadMemoFile", "BM_ReadFileBytes");
    ratio("BM_SaveMemoFile", "BM_WriteFileBytes");
    std::filesystem::remove_all(Dir());
    return 0;
}
