// Importing a transcript of one hour of labels (a label every 2 s of a
// 44.1 kHz recording, each with a title line and two item lines: 1800 memos)
// with the program's streaming reader, against two references measured in
// the same run: reading the file's bytes once, and the plain import that
// reads the whole file into memory, decodes it and splits it into lines.
// Peak heap memory (every allocation counted) of each import is set against
// the memory the memos themselves keep; a transcript of one 64 MiB line shows
// the reader's memory bound.
//
// Run: transcript_bench [--benchmark_repetitions=5 ...]; the files are made
// in the temporary folder.  Build it in a Release tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "memo/TextDecode.h"
#include "memo/Transcript.h"

// ------------------------------------------------------------ heap counting

namespace {
// Bytes requested and not yet freed, without the size headers; atomic because any thread may
// allocate.
std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

// Counts size bytes but allocates room for a header as well. The header is as large as
// max_align_t, not size_t, so that the pointer handed out keeps malloc's alignment.
void* CountedAlloc(std::size_t size)
{
    // The size is kept in front of the block so that delete can count it.
    auto* p = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!p)
        throw std::bad_alloc();
    *p = size;
    const int64_t now = g_heapNow.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = g_heapPeak.load();
    // A failed exchange loads the current peak into peak, so the loop ends once this thread has
    // stored its value or another has stored a higher one.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}

// Takes a pointer from CountedAlloc and steps back to the header, which holds the size to subtract
// and is the address malloc returned. Deleting null is allowed and does nothing.
void CountedFree(void* q)
{
    if (!q)
        return;
    auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
    g_heapNow.fetch_sub(static_cast<int64_t>(*p));
    std::free(p);
}
}  // namespace

// These replace the operators for the whole program, so allocations of the library code and of the
// standard containers are counted too. Direct malloc calls are not.
void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
// The sized forms ignore their size, as the header already has it.
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRate = 44100;
// 158,760,000 samples, well within int32_t.
constexpr int32_t kHour = 3600 * kRate;

memo::TranscriptRecording HourRecording()
{
    memo::TranscriptRecording rec;
    rec.sampleFreq = kRate;
    rec.totalLength = kHour + kRate;  // one second more than the labels cover
    rec.sectionLimit = 441000;
    rec.freqHigh = 8000;
    return rec;
}

std::string HourTranscriptPath() { return (fs::temp_directory_path() / "larkspan-bench-hour.trn").string(); }
std::string LongLinePath() { return (fs::temp_directory_path() / "larkspan-bench-longline.trn").string(); }

// Writes both input files; the streams close on return, so the files are complete before main
// reads them. Binary mode keeps the line feeds as written.
void MakeFiles()
{
    std::ofstream hour(HourTranscriptPath(), std::ios::binary);
    hour << "% one hour of labels\n";
    for (int i = 0; i < 1800; ++i) {
        // The first labels read "1 0.25-1.75 speaker A" and "2 2.25-3.75 speaker B"; the last ends
        // at 3599.75 s, inside the recording. The literal is split before "blank" because the b
        // would otherwise be read as part of the hex escape.
        hour << i + 1 << ' ' << 2 * i << ".25-" << 2 * i + 1 << ".75 speaker " << (i % 2 ? "B" : "A") << '\n'
             << "and so the conversation went on about the weather " << i << '\n'
             << "an item with a note on pronunciation\n"
             << "another item\twith a tab and a full-width\xE3\x80\x80" "blank\n";
    }
    std::ofstream line(LongLinePath(), std::ios::binary);
    line << "1 0.0-1.0 a\n";
    // One block written 64 times makes the long line without holding 64 MiB here.
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
        line << block;
    line << "\nitem\n";
}

// str() copies the stream's buffer, so for a moment the text is in memory twice, and the
// whole-file peak includes that. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The plain import: the whole file in memory, decoded, split at line feeds.
CMemoStore WholeFileImport(const std::string& path)
{
    const std::string text = memo::DecodeText(Slurp(path));
    memo::TranscriptImporter importer(HourRecording(), 100);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        // Lines are passed without their line feed. A last line without one is taken to the end of
        // the text and ends the loop, as does a refusal by the importer; a final line feed adds no
        // empty line.
        if (!importer.AddLine(std::string_view(text).substr(pos, lf == std::string::npos ? lf : lf - pos)) ||
            lf == std::string::npos)
            break;
        pos = lf + 1;
    }
    return std::move(importer.Store());
}

CMemoStore StreamingImport(const std::string& path)
{
    return std::move(memo::ReadTranscriptFile(path, HourRecording(), 100).store);
}

// Reads in 64 KiB pieces and keeps nothing, which makes it the lower bound for the import times
// and a way to fill the page cache. Returns 0 if the file cannot be opened.
int64_t ReadBytesOnce(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::vector<char> buffer(1 << 16);
    int64_t total = 0;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f))
        total += static_cast<int64_t>(n);
    std::fclose(f);
    return total;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBytesOnce(HourTranscriptPath()));
}

void BM_StreamingImport(benchmark::State& state)
{
    for (auto _ : state) {
        CMemoStore store = StreamingImport(HourTranscriptPath());
        // A wrong count marks the run as failed; MedianReporter then leaves it out, and main
        // prints no ratios based on it.
        if (store.Count() != 1800)
            state.SkipWithError("wrong memo count");
        benchmark::DoNotOptimize(store.m_termLists.data());
    }
}

void BM_WholeFileImport(benchmark::State& state)
{
    for (auto _ : state) {
        CMemoStore store = WholeFileImport(HourTranscriptPath());
        benchmark::DoNotOptimize(store.m_termLists.data());
    }
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamingImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeFileImport)->Unit(benchmark::kMillisecond)->UseRealTime();

class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Prints as usual, then collects seconds per iteration, since the accumulated time covers all
    // iterations of a run. Aggregate rows are skipped, as they would mix means and deviations into
    // the samples. The key is the bare function name, without the "/real_time" suffix.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.iterations > 0 && !r.error_occurred && r.run_type == Run::RT_Iteration)
                seconds[r.run_name.function_name].push_back(r.real_accumulated_time /
                                                            static_cast<double>(r.iterations));
    }
    // Gives 0 for a benchmark that did not run, which main tests for. With an even number of runs
    // it takes the upper of the middle two: the third of four.
    double Median(const std::string& name) const
    {
        const auto it = seconds.find(name);
        if (it == seconds.end() || it->second.empty())
            return 0.0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> seconds;
};

struct Memory {
    int64_t peak;  // above the heap in use before the import
    int64_t kept;  // what the memos keep afterwards
};
// Restarts the peak at the present heap use, so both results are differences: 1 MiB before, 5 at
// the highest and 3 afterwards give peak 4 and kept 2. store must live until the second reading,
// or kept would lose the memos.
template <typename F>
Memory MeasureHeap(F import)
{
    const int64_t before = g_heapNow.load();
    g_heapPeak = before;
    CMemoStore store = import();
    return Memory{g_heapPeak.load() - before, g_heapNow.load() - before};
}

void ReportMemory()
{
    const double kib = 1024.0;
    const int64_t fileBytes = static_cast<int64_t>(fs::file_size(HourTranscriptPath()));
    const Memory streaming = MeasureHeap([] { return StreamingImport(HourTranscriptPath()); });
    const Memory whole = MeasureHeap([] { return WholeFileImport(HourTranscriptPath()); });
    std::printf("one hour of labels: %.0f KiB file, 1800 memos keep %.0f KiB\n", fileBytes / kib,
                streaming.kept / kib);
    std::printf("  peak heap, streaming import: %.0f KiB = %.2f x the memos kept\n", streaming.peak / kib,
                static_cast<double>(streaming.peak) / static_cast<double>(streaming.kept));
    std::printf("  peak heap, whole-file import: %.0f KiB = %.2f x the memos kept\n", whole.peak / kib,
                static_cast<double>(whole.peak) / static_cast<double>(whole.kept));
    std::printf("  ratio streaming / whole-file peak: %.2f\n",
                static_cast<double>(streaming.peak) / static_cast<double>(whole.peak));
    // Here the line dwarfs the memos, so the peaks are set against each other and not against the
    // memory kept.
    const Memory longStreaming = MeasureHeap([] { return StreamingImport(LongLinePath()); });
    const Memory longWhole = MeasureHeap([] { return WholeFileImport(LongLinePath()); });
    std::printf("one 64 MiB line: peak heap streaming %.0f KiB, whole-file %.0f KiB (ratio %.4f)\n",
                longStreaming.peak / kib, longWhole.peak / kib,
                static_cast<double>(longStreaming.peak) / static_cast<double>(longWhole.peak));
}

}  // namespace

int main(int argc, char** argv)
{
    MakeFiles();
    // Without this the first import measured would also pay for reading the disk.
    ReadBytesOnce(HourTranscriptPath());  // warm the page cache
    ReadBytesOnce(LongLinePath());
    // hardware_concurrency may return 0 when the number is unknown.
    std::printf("cores: %u\n", std::max(1u, std::thread::hardware_concurrency()));
    ReportMemory();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double streaming = reporter.Median("BM_StreamingImport");
    const double whole = reporter.Median("BM_WholeFileImport");
    const double bytes = reporter.Median("BM_ReadFileBytes");
    // A benchmark filter can leave out any of the three, and its median of 0 would then spoil the
    // ratios.
    if (streaming > 0 && whole > 0 && bytes > 0) {
        std::printf("ratio streaming import / whole-file import: %.2f (median %.2f ms / %.2f ms)\n",
                    streaming / whole, streaming * 1e3, whole * 1e3);
        std::printf("ratio streaming import / reading the bytes: %.1f (median %.2f ms / %.3f ms)\n",
                    streaming / bytes, streaming * 1e3, bytes * 1e3);
    }
    // Removed last, because the benchmarks open the file again in every iteration.
    fs::remove(HourTranscriptPath());
    fs::remove(LongLinePath());
    return 0;
}
