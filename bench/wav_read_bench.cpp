// Reading a 20-minute 44.1 kHz mono WAV file (52920000 samples, ~106 MB):
// ReadWave + LoadSection against reading the file's bytes once (fread into a
// 128 KiB buffer, what `cat FILE > /dev/null` does), both on a warm page
// cache and in the same run; a cache move (LoadSection at minute 15) against
// reading one block's bytes; and peak memory against the array sizes that
// the reader is designed around.
//
// Also a 24-bit file of one cache block behind a "LIST" chunk (the chunk
// walk and the conversion to 16 bits) against reading its bytes.
//
// Run: wav_read_bench [--benchmark_repetitions=5 ...]; the files are made
// once in the temporary folder (LARKSPAN_BENCH_WAV names another path for
// the 16-bit one).
// Build it in a Release tree: timings of a Debug build mean nothing.
#include "wave/CWavPara.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int64_t kTotal = 52920000;  // 20 min at 44100 Hz
constexpr int32_t kMinute15 = 39690000;

std::string BenchPath()
{
    if (const char* p = std::getenv("LARKSPAN_BENCH_WAV"))
        return p;
    return (std::filesystem::temp_directory_path() / "larkspan-bench-20min.wav").string();
}

// Writes a file of `size` bytes with `write` unless one of that size is
// already there.  It is written under another name and renamed, so that a
// second run at the same time never reads a half-written file.
bool MakeFile(const std::string& path, int64_t size, const std::function<bool(std::FILE*)>& write)
{
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && st.st_size == size)
        return true;
    const std::string partial = path + ".part" + std::to_string(getpid());
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = write(f);
    if (std::fclose(f) != 0 || !ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

// The 20-minute canonical 16-bit file.
bool MakeCanonicalFile(const std::string& path)
{
    return MakeFile(path, 44 + 2 * kTotal, [](std::FILE* f) {
        const auto h = MakeWavHeader(44100, 16, static_cast<uint32_t>(kTotal));
        bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
        std::vector<int16_t> chunk(1 << 19);
        for (int64_t j = 0; ok && j < kTotal;) {
            const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), kTotal - j);
            for (int64_t i = 0; i < n; ++i)  // a slow sweep with some noise: any pattern will do
                chunk[i] = static_cast<int16_t>(((j + i) * 37 % 65536) - 32768);
            ok = std::fwrite(chunk.data(), 2, static_cast<size_t>(n), f) == static_cast<size_t>(n);
            j += n;
        }
        return ok;
    });
}

// Five minutes of 24-bit mono behind a "LIST" chunk, as converters write
// it: read through the chunk walk and the conversion to 16 bits.
constexpr int64_t kTotal24 = CWavPara::kCacheLength;
constexpr int64_t kHeader24 = 12 + 8 + 16 + 8 + 26 + 8;
constexpr int64_t kSize24 = kHeader24 + 3 * kTotal24;

std::string Bench24Path()
{
    return (std::filesystem::temp_directory_path() / "larkspan-bench-5min-24bit.wav").string();
}

bool Make24BitFile(const std::string& path)
{
    return MakeFile(path, kSize24, [](std::FILE* f) {
        auto put = [f](const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; };
        auto le = [](uint32_t v, int bytes) {
            std::string s;
            for (int i = 0; i < bytes; ++i)
                s += static_cast<char>((v >> (8 * i)) & 0xFF);
            return s;
        };
        std::string h = "RIFF" + le(static_cast<uint32_t>(kSize24 - 8), 4) + "WAVE";
        h += "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) + le(44100 * 3, 4) + le(3, 2) + le(24, 2);
        h += "LIST" + le(26, 4) + "INFOISFT" + le(14, 4) + std::string("Lavf60.3.100\0\0", 14);
        h += "data" + le(static_cast<uint32_t>(3 * kTotal24), 4);
        bool ok = static_cast<int64_t>(h.size()) == kHeader24 && put(h.data(), h.size());
        std::vector<uint8_t> chunk(3 * (1 << 18));
        for (int64_t j = 0; ok && j < kTotal24;) {
            const int64_t n = std::min<int64_t>(1 << 18, kTotal24 - j);
            for (int64_t i = 0; i < n; ++i) {
                const uint32_t v = static_cast<uint32_t>((j + i) * 2654435761u) >> 8;
                chunk[3 * i] = static_cast<uint8_t>(v);
                chunk[3 * i + 1] = static_cast<uint8_t>(v >> 8);
                chunk[3 * i + 2] = static_cast<uint8_t>(v >> 16);
            }
            ok = put(chunk.data(), static_cast<size_t>(3 * n));
            j += n;
        }
        return ok;
    });
}

// The reference: the file's bytes read once.
int64_t ReadBytesOnce(const std::string& path, int64_t offset, int64_t length)
{
    static std::vector<char> buffer(128 * 1024);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    fseeko(f, offset, SEEK_SET);
    int64_t total = 0;
    while (length < 0 || total < length) {
        const size_t want = length < 0 ? buffer.size()
                                        : static_cast<size_t>(std::min<int64_t>(buffer.size(), length - total));
        const size_t got = std::fread(buffer.data(), 1, want, f);
        if (got == 0)
            break;
        total += static_cast<int64_t>(got);
    }
    std::fclose(f);
    return total;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    const std::string path = BenchPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBytesOnce(path, 0, -1));
    state.SetBytesProcessed(state.iterations() * (44 + 2 * kTotal));
}

// Reads the first block into a freshly allocated cache-sized array, then the
// rest of the file's bytes; `prepared` gives the array the same page hints
// that CWavPara gives the arrays it fills.
void ReadIntoNewCache(benchmark::State& state, bool prepared)
{
    const std::string path = BenchPath();
    const int64_t blockBytes = 2 * int64_t{CWavPara::kCacheLength};
    for (auto _ : state) {
        auto cache = std::make_unique_for_overwrite<int16_t[]>(CWavPara::kCacheLength);
        if (prepared)
            PrepareForFilling(cache.get(), static_cast<size_t>(blockBytes));
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open");
            break;
        }
        fseeko(f, 44, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(cache.get(), 1, static_cast<size_t>(blockBytes), f));
        std::fclose(f);
        benchmark::DoNotOptimize(ReadBytesOnce(path, 44 + blockBytes, -1));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (44 + 2 * kTotal));
}

// A second reference: the file's bytes read once, the first block into a
// freshly allocated cache-sized array (plain allocation, no page hints).
// ReadWave must fill such an array; on a virtual machine the page faults of
// fresh memory can cost more than the copy itself.
void BM_ReadFileBytesIntoNewCache(benchmark::State& state) { ReadIntoNewCache(state, false); }

// The floor for ReadWave: the same, with the cache-sized array prepared the
// way CWavPara prepares the arrays it fills.
void BM_ReadFileBytesIntoPreparedCache(benchmark::State& state) { ReadIntoNewCache(state, true); }

void BM_ReadWaveAndLoadSection(benchmark::State& state)
{
    const std::string path = BenchPath();
    for (auto _ : state) {
        CWavPara w;
        if (w.ReadWave(path) != 0) {
            state.SkipWithError("ReadWave failed");
            break;
        }
        w.LoadSection();
        benchmark::DoNotOptimize(w.m_sectionSamples[0]);
    }
    state.SetBytesProcessed(state.iterations() * (44 + 2 * kTotal));
}

void BM_Read24BitFileBytes(benchmark::State& state)
{
    const std::string path = Bench24Path();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBytesOnce(path, 0, -1));
    state.SetBytesProcessed(state.iterations() * kSize24);
}

void BM_ReadWave24BitAndLoadSection(benchmark::State& state)
{
    const std::string path = Bench24Path();
    for (auto _ : state) {
        CWavPara w;
        if (w.ReadWave(path) != 0) {
            state.SkipWithError("ReadWave failed");
            break;
        }
        w.LoadSection();
        benchmark::DoNotOptimize(w.m_sectionSamples[0]);
    }
    state.SetBytesProcessed(state.iterations() * kSize24);
}

void BM_ReadBlockBytes(benchmark::State& state)
{
    const std::string path = BenchPath();
    const int64_t blockBytes = 2 * int64_t{CWavPara::kCacheLength};
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBytesOnce(path, 44 + 2 * int64_t{33075000}, blockBytes));
    state.SetBytesProcessed(state.iterations() * blockBytes);
}

void BM_CacheMove(benchmark::State& state)
{
    const std::string path = BenchPath();
    CWavPara w;
    if (w.ReadWave(path) != 0) {
        state.SkipWithError("ReadWave failed");
        return;
    }
    bool far = false;
    for (auto _ : state) {
        // Alternate between minute 15 and the start: every call moves the block.
        far = !far;
        w.m_sectionStart = far ? kMinute15 : 0;
        w.LoadSection();
        benchmark::DoNotOptimize(w.m_sectionSamples[0]);
    }
    state.SetBytesProcessed(state.iterations() * 2 * int64_t{CWavPara::kCacheLength});
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileBytesIntoNewCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileBytesIntoPreparedCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWaveAndLoadSection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBlockBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CacheMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read24BitFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWave24BitAndLoadSection)->Unit(benchmark::kMillisecond)->UseRealTime();

// Remembers each benchmark's real time per iteration (every repetition) for
// the ratio lines, which use the median.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.iterations <= 0 || r.error_occurred)
                continue;
            const double perIteration = r.real_accumulated_time / static_cast<double>(r.iterations);
            if (r.run_type == Run::RT_Iteration)
                seconds[r.run_name.function_name].push_back(perIteration);
            else if (r.aggregate_name == "median")
                medians[r.run_name.function_name] = perIteration;
        }
    }
    double Median(const std::string& name) const
    {
        if (const auto m = medians.find(name); m != medians.end())
            return m->second;
        const auto it = seconds.find(name);
        if (it == seconds.end() || it->second.empty())
            return 0.0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    }
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, double> medians;  // from --benchmark_report_aggregates_only
};

long MaxRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Peak memory of one ReadWave + LoadSection, measured before any benchmark
// touches memory, against the array sizes the reader is designed around.
void ReportMemory(const std::string& path)
{
    const long before = MaxRssKiB();
    int32_t overviewLength = 0;
    {
        CWavPara w;
        if (w.ReadWave(path) != 0)
            return;
        w.LoadSection();
        overviewLength = w.m_overviewLength;
    }
    const long after = MaxRssKiB();
    const double mib = 1024.0 * 1024.0;
    const double c = CWavPara::kCacheLength;
    // Designed sizes: read buffer ch x cacheLength x 2, two cache arrays, two
    // overview arrays, section as double and as 16-bit.
    const double specified = (1 * c * 2 + 2 * c * 2 + 2.0 * overviewLength * 2 + 441000.0 * (8 + 2)) / mib;
    // What a mono file needs: read buffer, channel-1 cache, channel-1
    // overview, double section (the unused channel-2 arrays and the 16-bit
    // section are allocated but never touched, so they take no pages).
    const double touched = (c * 2 + c * 2 + overviewLength * 2.0 + 441000.0 * 8) / mib;
    std::printf("peak memory of ReadWave + LoadSection (20 min mono): %.1f MiB (ru_maxrss growth)\n",
                (after - before) / 1024.0);
    std::printf("  arrays at their designed sizes: %.1f MiB; pages the mono read touches: %.1f MiB\n", specified,
                touched);
    std::printf("  ratio peak / specified: %.2f\n", (after - before) / 1024.0 / specified);
}

}  // namespace

int main(int argc, char** argv)
{
    // Large arrays always come fresh from the system, as for a file opened in
    // a long-running program: glibc would otherwise raise its mmap threshold
    // after the first free and hand later iterations memory that is already
    // mapped, which only a benchmark loop enjoys.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const std::string path = BenchPath();
    if (!MakeCanonicalFile(path) || !Make24BitFile(Bench24Path())) {
        std::fprintf(stderr, "cannot write %s or %s\n", path.c_str(), Bench24Path().c_str());
        return 1;
    }
    std::printf("%u cores\n", std::thread::hardware_concurrency());
    ReadBytesOnce(path, 0, -1);  // warm the page cache
    ReadBytesOnce(Bench24Path(), 0, -1);
    ReportMemory(path);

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
    ratio("BM_ReadWaveAndLoadSection", "BM_ReadFileBytes");
    ratio("BM_ReadWaveAndLoadSection", "BM_ReadFileBytesIntoNewCache");
    ratio("BM_ReadWaveAndLoadSection", "BM_ReadFileBytesIntoPreparedCache");
    ratio("BM_CacheMove", "BM_ReadBlockBytes");
    ratio("BM_ReadWave24BitAndLoadSection", "BM_Read24BitFileBytes");
    return 0;
}
