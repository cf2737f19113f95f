// larkspan-cli's command line: RunCli with arguments taken from the input
// (separated by NUL bytes), run inside a folder of its own that holds a few
// small recordings.  Checked: the exit status and the one error line, the
// usage text, the info output, and that what a command writes is complete
// (sizes from meta.json, finite decibel values, the rows of the pitch
// table, the PNG files of picture, the samples of stretch).  Nothing may
// change the recordings or write outside the folder.
//
// Arguments with a "/" or equal to ".." are skipped: the harness keeps every
// path inside its folder, and the small recordings keep every run short.
// So is an output named after a recording that is not the command's input.
// So are hops below 8: a fine analysis at every sample of the longest
// recording runs for seconds under the sanitizers, and a hop of 1 takes the
// paths a hop of 8 takes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "FuzzSupport.h"
#include "analysis/cli/CliCommands.h"
#include "wave/CWavPara.h"

namespace fs = std::filesystem;

namespace {

// The recordings the arguments can name, and what info reports of them.
struct Recording {
    const char* name;
    int rate;
    int channels;
    int bits;
    int positions;
};
const Recording kRecordings[] = {
    {"a.wav", 16000, 1, 16, 3000},   // mono, long enough for a few slices
    {"s.wav", 22050, 2, 16, 1200},   // stereo
    {"e.wav", 44100, 1, 8, 100},     // 8 bits: read fails with 5
    {"z.wav", 0, 1, 16, 2500},       // no sampling frequency
};

fs::path g_folder;
std::map<std::string, std::string> g_contents;  // file name -> bytes

std::string MakeRecording(const Recording& r)
{
    const int bytesPerPosition = r.channels * r.bits / 8;
    const uint32_t dataBytes = static_cast<uint32_t>(r.positions * bytesPerPosition);
    const auto header = MakeWavHeader(r.rate, 16, dataBytes / 2);
    std::string out(header.begin(), header.end());
    out[22] = static_cast<char>(r.channels);
    out[32] = static_cast<char>(bytesPerPosition);
    out[34] = static_cast<char>(r.bits);
    // Three tones and a little noise.
    uint32_t seed = 12345;
    for (int i = 0; i < r.positions * r.channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(i / r.channels) / 16000.0;
        const double v = 6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 660 * t) +
                         1000 * std::sin(2 * M_PI * 1800 * t) + static_cast<double>(seed >> 24) - 128;
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(v));
        if (r.bits == 8) {
            out += static_cast<char>(s >> 8);
        } else {
            out += static_cast<char>(s & 0xFF);
            out += static_cast<char>(s >> 8);
        }
    }
    return out;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Removes whatever the last run wrote; the recordings must be untouched.
void RestoreFolder()
{
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(g_folder))
        if (!g_contents.count(entry.path().filename().string()))
            written.push_back(entry.path());
    for (const fs::path& p : written)
        fs::remove_all(p);
    for (const auto& [name, bytes] : g_contents)
        FUZZ_CHECK(ReadFile(g_folder / name) == bytes, "%s was changed", name.c_str());
}

// The number after "key": in meta.json, or -1.
long MetaNumber(const std::string& meta, const std::string& key)
{
    const std::size_t at = meta.find("\"" + key + "\": ");
    if (at == std::string::npos)
        return -1;
    return std::strtol(meta.c_str() + at + key.size() + 4, nullptr, 10);
}

void CheckDoubles(const fs::path& path, long count)
{
    const std::string bytes = ReadFile(path);
    FUZZ_CHECK(static_cast<long>(bytes.size()) == count * 8, "%s holds %zu bytes, %ld values expected",
               path.c_str(), bytes.size(), count);
    for (long i = 0; i < count; ++i) {
        double v;
        std::memcpy(&v, bytes.data() + 8 * i, 8);  // little-endian host
        FUZZ_CHECK(std::isfinite(v), "value %ld of %s is %g", i, path.c_str(), v);
    }
}

// The files of spectrogram or single: meta.json and the two matrices.
void CheckWrittenFiles(bool spectrogram)
{
    std::vector<fs::path> metas;
    for (const auto& entry : fs::recursive_directory_iterator(g_folder))
        if (entry.path().filename() == "meta.json")
            metas.push_back(entry.path());
    FUZZ_CHECK(metas.size() == 1, "%zu meta.json files", metas.size());
    const std::string meta = ReadFile(metas[0]);
    const long h = MetaNumber(meta, "H"), f = MetaNumber(meta, "F");
    const long k = spectrogram ? MetaNumber(meta, "K") : 1;
    FUZZ_CHECK(f >= 256 && f <= 32768 && (f & (f - 1)) == 0 && h == f / 2 && k >= 1, "meta.json:\n%s",
               meta.c_str());
    CheckDoubles(metas[0].parent_path() / "std_db.f64", k * h);
    CheckDoubles(metas[0].parent_path() / "rec_db.f64", k * h);
}

// The table of the pitch command: its header, then rows of six finite
// numbers, the first counting the slices from 0.
void CheckPitchTable()
{
    std::vector<fs::path> tables;
    for (const auto& entry : fs::recursive_directory_iterator(g_folder))
        if (entry.path().filename() == "pitch.csv")
            tables.push_back(entry.path());
    FUZZ_CHECK(tables.size() == 1, "%zu pitch.csv files", tables.size());
    std::istringstream table(ReadFile(tables[0]));
    std::string line;
    std::getline(table, line);
    FUZZ_CHECK(line == "slice,time_s,pitch_hz,level,slice_power,harmonic_power", "header %s", line.c_str());
    long rows = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field;
        int count = 0;
        while (std::getline(fields, field, ',')) {
            const double v = std::strtod(field.c_str(), nullptr);
            FUZZ_CHECK(std::isfinite(v) && (count > 0 || v == rows), "row %ld: %s", rows, line.c_str());
            ++count;
        }
        FUZZ_CHECK(count == 6, "row %ld: %s", rows, line.c_str());
        ++rows;
    }
    FUZZ_CHECK(rows >= 1, "no rows");
}

// The PNG files of picture: section-0000.png on, each a PNG file.
void CheckPictures()
{
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(g_folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("section-", 0) != 0)
            continue;
        FUZZ_CHECK(ReadFile(entry.path()).rfind("\x89PNG\r\n\x1a\n", 0) == 0, "%s is no PNG file", name.c_str());
        ++count;
    }
    FUZZ_CHECK(count >= 1, "no picture written");
}

// The WAV file of stretch: 44 header bytes and the samples its JSON counts.
void CheckStretched(const std::string& json)
{
    const long frames = MetaNumber(json, "outputLength");
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(g_folder))
        if (entry.is_regular_file() && !g_contents.count(entry.path().filename().string()))
            written.push_back(entry.path());
    FUZZ_CHECK(frames >= 0 && written.size() == 1, "%zu files written, output:\n%s", written.size(), json.c_str());
    const std::string bytes = ReadFile(written[0]);
    FUZZ_CHECK(bytes.size() == 44 + 2 * static_cast<std::size_t>(frames) && bytes.rfind("RIFF", 0) == 0,
               "%s holds %zu bytes for %ld samples", written[0].c_str(), bytes.size(), frames);
}

bool OneErrorLine(const std::string& err)
{
    return err.rfind("larkspan-cli: ", 0) == 0 && err.size() > 15 && err.back() == '\n' &&
           err.find('\n') == err.size() - 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/larkspan-fuzz-cli-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_folder = folder;
    for (const Recording& r : kRecordings) {
        const std::string bytes = MakeRecording(r);
        std::ofstream(g_folder / r.name, std::ios::binary) << bytes;
        g_contents[r.name] = bytes;
    }
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(g_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    const char* text = reinterpret_cast<const char*>(data);
    for (std::size_t at = 0; at <= size && size > 0;) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\0', size - at));
        const std::size_t length = end ? static_cast<std::size_t>(end - (text + at)) : size - at;
        args.emplace_back(text + at, length);
        at += length + 1;
        if (!end)
            break;
    }
    // The script command reaches the network and child programs; its parts
    // have harnesses of their own.
    if (args.size() > 16 || (!args.empty() && args[0] == "script"))
        return 0;
    for (const std::string& a : args)
        if (a.find('/') != std::string::npos || a == "..")
            return 0;
    // An output named after another of the recordings replaces it, as
    // asked; only an output over the command's own input must be refused.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if ((args[i] == "--out" || args[i] == "--save") && g_contents.count(args[i + 1]) &&
            std::count(args.begin(), args.end(), args[i + 1]) == 1)
            return 0;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--hop")
            continue;
        char* end = nullptr;
        const long hop = std::strtol(args[i + 1].c_str(), &end, 10);
        if (*end == '\0' && hop >= 1 && hop < 8)
            return 0;
    }

    // Relative paths in the arguments resolve inside the folder; the
    // fuzzer's own relative paths stay valid between runs.
    std::ostringstream out, err;
    const fs::path previous = fs::current_path();
    fs::current_path(g_folder);
    const int status = RunCli(args, out, err);
    fs::current_path(previous);
    FUZZ_CHECK(status == kCliOk || status == kCliFailed || status == kCliUsage, "exit status %d", status);

    const bool help = !args.empty() && (args[0] == "help" || std::any_of(args.begin(), args.end(), [](const auto& a) {
                                             return a == "-h" || a == "--help";
                                         }));
    if (help) {
        FUZZ_CHECK(status == kCliOk && out.str() == CliUsage() && err.str().empty(), "help");
    } else if (status == kCliUsage) {
        FUZZ_CHECK(OneErrorLine(err.str()) && out.str().empty(), "usage error:\n%s", err.str().c_str());
    } else if (status == kCliFailed) {
        const std::string o = out.str();
        FUZZ_CHECK(OneErrorLine(err.str()), "failure:\n%s", err.str().c_str());
        // info prints the result code, memos what was read and export the
        // log lines of the export, also when they fail.
        FUZZ_CHECK(o.empty() || (args[0] == "info" && o.rfind("{\"result\": ", 0) == 0) ||
                       (args[0] == "memos" && o.rfind("{\n  \"log\": ", 0) == 0) || args[0] == "export",
                   "output of a failure:\n%s", o.c_str());
    } else {
        FUZZ_CHECK(err.str().empty(), "errors of a success:\n%s", err.str().c_str());
        if (args[0] == "info") {
            const std::string o = out.str();
            FUZZ_CHECK(o.rfind("{\n  \"result\": 0,\n  \"sampleRate\": ", 0) == 0 && o.size() >= 4 &&
                           o.compare(o.size() - 4, 4, "]\n}\n") == 0,
                       "info output:\n%s", o.c_str());
        } else if (args[0] == "pitch") {
            CheckPitchTable();
        } else if (args[0] == "spectrogram" || args[0] == "single") {
            CheckWrittenFiles(args[0] == "spectrogram");
        } else if (args[0] == "picture") {
            CheckPictures();
        } else if (args[0] == "stretch") {
            CheckStretched(out.str());
        }
    }
    RestoreFolder();
    return 0;
}
