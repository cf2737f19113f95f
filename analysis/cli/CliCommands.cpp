#include "analysis/cli/CliCommands.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/CWorkMemory.h"
#include "analysis/ParallelFor.h"
#include "analysis/Spectrum.h"
#include "analysis/cli/PictureCli.h"
#include "analysis/Spectrogram.h"
#include "sources/cli/ScriptCli.h"
#include "analysis/cli/PitchCli.h"
#include "memo/cli/ExportCli.h"
#include "memo/cli/MemoCli.h"
#include "playback/cli/StretchCli.h"
#include "wave/CWavPara.h"
#include "wave/ParamBlock.h"
#include "wave/WavLayout.h"

namespace {

constexpr int kDefaultHop = 512;
constexpr float kDefaultNoise = 0.0005f;

struct UsageError {
    std::string message;
};

// Parsed command line: the command, the WAV path and the options given.
struct Command {
    std::string name;
    std::string wavPath;
    std::string outDir;
    bool fine = false;
    std::optional<int> fftSize, hop, repeat, sectionStart, offset;
    std::optional<double> noise;
    std::map<std::string, std::string> choices;  // values of the ChoiceOptions given
};

// Options that take one of a few fixed values, added by a command that
// builds on another command's options.
using ChoiceOptions = std::map<std::string, std::vector<std::string>>;

std::optional<int> ParseInt(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> ParseReal(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Parses args with the options of command optionsOf (default: the command
// named by args[0]) and the given choice options.
Command ParseCommand(const std::vector<std::string>& args, const std::string& optionsOf = {},
                     const ChoiceOptions& choices = {})
{
    Command command;
    command.name = args.at(0);
    // options each command accepts; true when the option takes a value
    static const std::map<std::string, std::map<std::string, bool>> accepted = {
        {"info", {}},
        {"spectrogram",
         {{"--out", true}, {"--fine", false}, {"--fft", true}, {"--hop", true},
          {"--repeat", true}, {"--section-start", true}, {"--offset", true}, {"--noise", true}}},
        {"single",
         {{"--out", true}, {"--fine", false}, {"--fft", true}, {"--section-start", true},
          {"--offset", true}, {"--noise", true}}},
    };
    const auto options = accepted.find(optionsOf.empty() ? command.name : optionsOf);
    if (options == accepted.end()) throw UsageError{"unknown command '" + command.name + "'"};

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            if (!command.wavPath.empty()) throw UsageError{"more than one file: '" + arg + "'"};
            command.wavPath = arg;
            continue;
        }
        const auto choice = choices.find(arg);
        const auto option = options->second.find(arg);
        if (choice == choices.end() && option == options->second.end())
            throw UsageError{"unknown option '" + arg + "' for " + command.name};
        if (choice == choices.end() && !option->second) {
            command.fine = true;
            continue;
        }
        if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
        const std::string& value = args[++i];
        if (choice != choices.end()) {
            const std::vector<std::string>& allowed = choice->second;
            if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
                std::string list;
                for (const std::string& a : allowed) list += (list.empty() ? "" : " or ") + a;
                throw UsageError{arg + " must be " + list + ", not '" + value + "'"};
            }
            command.choices[arg] = value;
            continue;
        }
        if (arg == "--out") {
            command.outDir = value;
            continue;
        }
        if (arg == "--noise") {
            command.noise = ParseReal(value);
            if (!command.noise) throw UsageError{"--noise needs a number, not '" + value + "'"};
            // Kept in single precision, as the window's confirmation checks.
            if (!paramblock::NoiseInRange(*command.noise))
                throw UsageError{"--noise must lie within the single-precision range (magnitude at most "
                                 "3.40282347e+38), not '" + value + "'"};
            continue;
        }
        const std::optional<int> number = ParseInt(value);
        if (!number) throw UsageError{arg + " needs a whole number, not '" + value + "'"};
        if (arg == "--fft") command.fftSize = number;
        if (arg == "--hop") command.hop = number;
        if (arg == "--repeat") command.repeat = number;
        if (arg == "--section-start") command.sectionStart = number;
        if (arg == "--offset") command.offset = number;
    }
    if (command.wavPath.empty()) throw UsageError{command.name + " needs a WAV file"};
    if (command.name != "info" && command.outDir.empty())
        throw UsageError{command.name + " needs --out DIR"};
    if (command.fftSize) {
        const int f = *command.fftSize;
        if (f < 256 || f > 32768 || (f & (f - 1)) != 0)
            throw UsageError{"--fft must be 256, 512, 1024, 2048, 4096, 8192, 16384 or 32768"};
    }
    if (command.hop && *command.hop < 1) throw UsageError{"--hop must be at least 1"};
    if (command.repeat && *command.repeat < 1) throw UsageError{"--repeat must be at least 1"};
    if (command.offset && *command.offset < 0) throw UsageError{"--offset must not be negative"};
    if (command.sectionStart && *command.sectionStart < 0)
        throw UsageError{"--section-start must not be negative"};
    return command;
}

// Why the reader refused the file, as it says it.
std::string ReadFailure(const CWavPara& wave, int result)
{
    if (!wave.m_readFailure.empty())
        return wave.m_readFailure;
    return result == 1 ? "out of memory" : "not a WAV file that can be read";
}

// The sample format of the file, as the info command names it.
const char* SampleFormatName(wavfile::SampleEncoding encoding)
{
    switch (encoding) {
    case wavfile::SampleEncoding::UInt8: return "uint8";
    case wavfile::SampleEncoding::Int16: return "int16";
    case wavfile::SampleEncoding::Int24: return "int24";
    case wavfile::SampleEncoding::Int32: return "int32";
    case wavfile::SampleEncoding::Float32: return "float32";
    }
    return "int16";
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

struct Failure {
    std::string message;
};

// Reads the WAV file and loads the section that starts at sectionStart.
void LoadWave(CWavPara& wave, const Command& command)
{
    // Only the section is analysed: the file is read no further than the
    // block that holds it.
    wave.m_sectionsOnly = true;
    wave.m_cacheLength = wave.m_sectionLimit;
    const int result = wave.ReadWave(command.wavPath);
    if (result != 0)
        throw Failure{"cannot read " + command.wavPath + ": " + ReadFailure(wave, result) + " (result " +
                      std::to_string(result) + ")"};
    const int start = command.sectionStart.value_or(0);
    const int last = wave.m_totalLength - wave.m_sectionLength;
    if (start > last)
        throw Failure{"--section-start must lie between 0 and " + std::to_string(last) +
                      " for this file"};
    wave.m_sectionStart = start;
    wave.m_noiseParameter = command.noise ? static_cast<float>(*command.noise) : kDefaultNoise;
}

// An output path must be a regular file or not exist yet: writing into a
// named pipe would wait for a reader.
void RefuseOtherFiles(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw Failure{"cannot write " + path.string() + ": not a regular file"};
}

// Writes count doubles as little-endian bytes.  On a little-endian host the
// array is written as it stands, in large blocks; otherwise through a
// buffer of converted values.  Empty on success, otherwise the message.
std::string WriteDoubles(const std::filesystem::path& path, const double* values, std::size_t count)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return "cannot write " + path.string();
    std::setvbuf(file.get(), nullptr, _IONBF, 0);  // the blocks go straight to the system
    constexpr std::size_t kBlock = std::size_t{1} << 20;  // values per write
    std::vector<std::uint64_t> converted;
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        const void* bytes = values + at;
        if constexpr (std::endian::native != std::endian::little) {
            converted.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[at + i]);
                std::uint64_t le = 0;
                for (int b = 0; b < 8; ++b) le |= ((bits >> (8 * b)) & 0xffu) << (8 * (7 - b));
                converted[i] = le;
            }
            bytes = converted.data();
        }
        if (std::fwrite(bytes, sizeof(double), n, file.get()) != n) return "cannot write " + path.string();
    }
    if (std::fclose(file.release()) != 0) return "cannot write " + path.string();
    return {};
}

// Both matrices at once: the system fills the page cache of two files in
// parallel.
void WriteMatrices(const std::filesystem::path& dir, const double* stdDb, const double* recoveryDb,
                   std::size_t count)
{
    RefuseOtherFiles(dir / "std_db.f64");
    RefuseOtherFiles(dir / "rec_db.f64");
    std::string stdResult, recoveryResult;
    std::thread second;
    try {
        second = std::thread([&] { recoveryResult = WriteDoubles(dir / "rec_db.f64", recoveryDb, count); });
    } catch (...) {
        recoveryResult = WriteDoubles(dir / "rec_db.f64", recoveryDb, count);
    }
    stdResult = WriteDoubles(dir / "std_db.f64", stdDb, count);
    if (second.joinable()) second.join();
    if (!stdResult.empty()) throw Failure{stdResult};
    if (!recoveryResult.empty()) throw Failure{recoveryResult};
}

// An output file of doubles that the analysis fills in place: the file is
// sized, its blocks are reserved (so a full disk shows here as an error, not
// later as a fault on a page), and it is mapped shared, so the matrix is
// computed in the page cache itself and nothing is copied to write it.  On a
// big-endian host, or where the file system cannot reserve blocks, Open
// returns false and the caller writes the values the ordinary way.
class MappedOutput {
public:
    MappedOutput() = default;
    MappedOutput(const MappedOutput&) = delete;
    MappedOutput& operator=(const MappedOutput&) = delete;
    ~MappedOutput() { Unmap(); }

    bool Open(const std::filesystem::path& path, std::size_t count)
    {
        if constexpr (std::endian::native != std::endian::little)
            return false;
        RefuseOtherFiles(path);
        const std::size_t bytes = count * sizeof(double);
        if (bytes == 0)
            return false;
        // An earlier output is rewritten in place rather than truncated:
        // its blocks and cached pages are reused, and every value is
        // overwritten by the run.  A file of another size is cut or grown
        // to the new size first.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw Failure{"cannot write " + path.string()};
        struct stat status {};
        if (::fstat(fd, &status) != 0 ||
            (status.st_size != static_cast<off_t>(bytes) && ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) ||
            ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) != 0) {
            ::close(fd);
            return false;
        }
        void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);  // the mapping keeps the file
        if (data == MAP_FAILED)
            return false;
        m_data = static_cast<double*>(data);
        m_bytes = bytes;
        m_path = path;
        PrepareForFilling(m_data, m_bytes);
        return true;
    }

    double* Data() const { return m_data; }

    // Ends the mapping; the page cache writes the file back in its own time,
    // as after write().
    void Unmap()
    {
        if (m_data)
            ::munmap(m_data, m_bytes);
        m_data = nullptr;
    }

    // The analysis failed: the half-filled file goes.
    void Discard()
    {
        Unmap();
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }

private:
    double* m_data = nullptr;
    std::size_t m_bytes = 0;
    std::filesystem::path m_path;
};

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    RefuseOtherFiles(path);
    std::ofstream file(path, std::ios::trunc);
    file << text;
    file.close();
    if (!file) throw Failure{"cannot write " + path.string()};
}

std::filesystem::path MakeOutDir(const std::string& dir)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir))
        throw Failure{"cannot create the output folder " + dir};
    return dir;
}

int Info(const Command& command, std::ostream& out)
{
    CWavPara wave;
    const int result = wave.ReadWave(command.wavPath);
    if (result != 0) {
        out << "{\"result\": " << result << "}\n";
        throw Failure{"cannot read " + command.wavPath + ": " + ReadFailure(wave, result) + " (result " +
                      std::to_string(result) + ")"};
    }
    out << "{\n"
        << "  \"result\": " << result << ",\n"
        << "  \"sampleRate\": " << wave.m_sampleFreq << ",\n"
        << "  \"bitsPerSample\": " << wave.m_quantBit << ",\n"
        << "  \"fileSampleFormat\": \"" << SampleFormatName(wave.m_layout.encoding) << "\",\n"
        << "  \"channels\": " << wave.m_channelCount << ",\n"
        << "  \"totalLength\": " << wave.m_totalLength << ",\n"
        << "  \"sectionLength\": " << wave.m_sectionLength << ",\n"
        << "  \"overviewStep\": " << wave.m_overviewStep << ",\n"
        << "  \"overviewLength\": " << wave.m_overviewLength << ",\n"
        << "  \"peaks\": [";
    for (std::size_t i = 0; i < wave.m_peak.size(); ++i) out << (i ? ", " : "") << wave.m_peak[i];
    out << "]\n}\n";
    return kCliOk;
}

int DefaultFftSize(const CWavPara& wave)
{
    return wave.m_sampleFreq < 22050 ? 2048 : 4096;
}

// Where a run puts its decibel matrices (K * H values each): both null for
// the work memory's own.
struct DecibelTarget {
    double* stdDb = nullptr;
    double* recoveryDb = nullptr;
};
using ChooseTarget = std::function<DecibelTarget(const CWorkMemory&)>;

// The analysis of the spectrogram command: reads the file, sizes the work
// memory for the frame at the offset and computes both decibel pictures,
// into the matrices `choose` gives once the sizes are known, or into the
// work memory's.
void AnalyseFrame(const Command& command, CWavPara& wave, CWorkMemory& work, const ChooseTarget& choose = {})
{
    LoadWave(wave, command);
    const int fftSize = command.fftSize.value_or(DefaultFftSize(wave));
    const int hop = command.hop.value_or(kDefaultHop);
    const int offset = command.offset.value_or(0);
    const int sectionLength = wave.m_sectionLength;
    if (offset > sectionLength) throw Failure{"--offset lies beyond the section"};
    const int available = sectionLength - offset;

    int sliceCount = 0;
    if (command.repeat) {
        sliceCount = *command.repeat;
        if (CWorkMemory::FitSliceCount(fftSize, available, hop, sliceCount) != 0)
            throw Failure{"data length not enough: fewer than 10 slices fit after the offset"};
    } else {
        sliceCount = (available - fftSize - 1) / hop;
        if (sliceCount < 1) throw Failure{"data length not enough: not one slice step fits"};
    }

    const int fine = command.fine ? 1 : 0;
    const int prepared = work.Prepare(fftSize, sectionLength, fine, hop, sliceCount);
    if (prepared != 0)
        throw Failure{prepared == 1 ? "failed allocation memory." : "data length not enough."};
    // The workspaces and their plans are made on another thread while the
    // output is mapped and the frame filled; the run then finds them ready.
    std::jthread workspaces([&work] { PrepareRunWorkspaces(work); });
    DecibelTarget target = choose ? choose(work) : DecibelTarget{};
    const bool own = target.stdDb == nullptr || target.recoveryDb == nullptr;
    if (own)
        target = {work.m_stdDb.get(), work.m_recoveryDb.get()};
    work.MapForRun(false, own);
    const double noise = wave.m_noiseParameter;
    // The frame is converted straight from the file's 16-bit samples.
    if (!wave.CopySection(offset, work.m_frameLength, work.m_frameSamples.get()))
        throw Failure{"the frame lies beyond the section"};
    workspaces.join();
    // The columns go straight into the decibel matrices, which are then
    // converted in place: the values of a run in the window, without the
    // rescaled power matrices that the command does not write.
    decibels::Scan scan;
    if (ComputeSpectrogramInto(work, noise, target.stdDb, target.recoveryDb, {}, {}, 0, &scan) != kRunDone)
        throw Failure{"the analysis could not be computed (out of memory)"};
    FinishSpectrogram(target.stdDb, target.stdDb, target.recoveryDb, target.recoveryDb, work.m_sliceCount,
                      work.Bins(), work.Kind(), AllCores(), &scan);
}

int Spectrogram(const Command& command)
{
    CWavPara wave;
    CWorkMemory work;
    // The matrices are computed straight into their output files where the
    // system allows it; otherwise into the work memory and written after.
    std::filesystem::path dir;
    MappedOutput stdFile, recoveryFile;
    bool mapped = false;
    try {
        AnalyseFrame(command, wave, work, [&](const CWorkMemory& prepared) {
            dir = MakeOutDir(command.outDir);
            RefuseOtherFiles(dir / "std_db.f64");
            RefuseOtherFiles(dir / "rec_db.f64");
            const std::size_t values = static_cast<std::size_t>(prepared.m_sliceCount) * prepared.Bins();
            mapped = stdFile.Open(dir / "std_db.f64", values) && recoveryFile.Open(dir / "rec_db.f64", values);
            if (!mapped) {
                stdFile.Unmap();
                recoveryFile.Unmap();
                return DecibelTarget{};
            }
            return DecibelTarget{stdFile.Data(), recoveryFile.Data()};
        });
    } catch (...) {
        if (mapped) {
            stdFile.Discard();
            recoveryFile.Discard();
        }
        throw;
    }
    const int fftSize = work.m_fftSize, hop = work.m_hop, sliceCount = work.m_sliceCount;
    const int offset = command.offset.value_or(0), fine = work.m_fine;
    const double noise = wave.m_noiseParameter;

    const std::size_t count = static_cast<std::size_t>(sliceCount) * work.Bins();
    if (mapped) {
        stdFile.Unmap();
        recoveryFile.Unmap();
    } else {
        WriteMatrices(dir, work.m_stdDb.get(), work.m_recoveryDb.get(), count);
    }
    std::ostringstream meta;
    meta << "{\n"
         << "  \"K\": " << sliceCount << ",\n"
         << "  \"H\": " << work.Bins() << ",\n"
         << "  \"F\": " << fftSize << ",\n"
         << "  \"hop\": " << hop << ",\n"
         << "  \"fs\": " << wave.m_sampleFreq << ",\n"
         << "  \"sectionStart\": " << wave.m_sectionStart << ",\n"
         << "  \"frameOffset\": " << offset << ",\n"
         << "  \"frameLength\": " << work.m_frameLength << ",\n"
         << "  \"fine\": " << (fine ? "true" : "false") << ",\n"
         << "  \"noise\": " << Number(noise) << "\n"
         << "}\n";
    WriteText(dir / "meta.json", meta.str());
    return kCliOk;
}

int Single(const Command& command)
{
    CWavPara wave;
    LoadWave(wave, command);
    const int fftSize = command.fftSize.value_or(DefaultFftSize(wave));
    const int offset = command.offset.value_or(0);
    const int sectionLength = wave.m_sectionLength;
    CWorkMemory work;
    const int fine = command.fine ? 1 : 0;
    // a frame of one slice: the single spectrum needs only its first F samples
    if (offset > sectionLength - fftSize ||
        work.Prepare(fftSize, sectionLength, fine, kDefaultHop, 1) != 0)
        throw Failure{"data length not enough: the slice does not fit the section at this offset"};
    const double noise = wave.m_noiseParameter;
    wave.LoadSection();
    if (AnalyseFrameAt(work, wave.m_sectionSamples.get(), sectionLength, offset, noise) != 0)
        throw Failure{"the analysis could not be computed (out of memory)"};

    const std::filesystem::path dir = MakeOutDir(command.outDir);
    WriteMatrices(dir, work.m_stdDbSingle.get(), work.m_recoveryDbSingle.get(), work.Bins());
    std::ostringstream meta;
    meta << "{\n"
         << "  \"H\": " << work.Bins() << ",\n"
         << "  \"F\": " << fftSize << ",\n"
         << "  \"fs\": " << wave.m_sampleFreq << ",\n"
         << "  \"sectionStart\": " << wave.m_sectionStart << ",\n"
         << "  \"frameOffset\": " << offset << ",\n"
         << "  \"fine\": " << (fine ? "true" : "false") << ",\n"
         << "  \"noise\": " << Number(noise) << "\n"
         << "}\n";
    WriteText(dir / "meta.json", meta.str());
    return kCliOk;
}

}  // namespace

void WriteJsonString(std::ostream& out, std::string_view text)
{
    out << '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        case '\n': out << "\\n"; break;
        case '\r': out << "\\r"; break;
        case '\t': out << "\\t"; break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out << "\\u00" << hex[c >> 4] << hex[c & 0xf];
            } else {
                out << ch;
            }
        }
    }
    out << '"';
}

std::string CliOneLine(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool CliSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

int CliError(std::ostream& err, const std::string& message, int status)
{
    err << "larkspan-cli: " << CliOneLine(message);
    if (status == kCliUsage)
        err << " (larkspan-cli --help lists the options)";
    err << "\n";
    return status;
}

namespace {

// Runs body and turns its errors into one line on err and the exit status.
template <typename Body>
int ReportingErrors(std::ostream& err, const Body& body)
{
    try {
        return body();
    } catch (const UsageError& error) {
        return CliError(err, error.message, kCliUsage);
    } catch (const Failure& failure) {
        return CliError(err, failure.message);
    } catch (const std::exception& error) {
        return CliError(err, error.what());
    }
}

}  // namespace

int AnalyseLikeSpectrogram(const std::vector<std::string>& args,
                           const std::map<std::string, std::vector<std::string>>& choices,
                           CliFrameAnalysis& analysis, std::ostream& err)
{
    return ReportingErrors(err, [&] {
        const Command command = ParseCommand(args, "spectrogram", choices);
        AnalyseFrame(command, analysis.wave, analysis.work);
        analysis.frameOffset = command.offset.value_or(0);
        analysis.outDir = command.outDir;
        analysis.choices = command.choices;
        return kCliOk;
    });
}

std::string CliUsage()
{
    return R"(usage: larkspan-cli COMMAND FILE.wav [OPTIONS]

Commands:
  info FILE.wav
      Prints the recording's header values as JSON: result code, sample rate,
      bits per sample, channels, total length, section length, overview step
      and length, and the six peaks.
  spectrogram FILE.wav --out DIR [--fine] [--fft F] [--hop N] [--repeat K]
              [--section-start S] [--offset F0] [--noise V]
      Computes the time-frequency picture of the frame as the program does and
      writes DIR/std_db.f64 and DIR/rec_db.f64 (little-endian doubles, K
      columns of H = F/2 decibel values, column k at offset k*H; standard and
      level-aligned recovery result) and DIR/meta.json.
  single FILE.wav --out DIR [--offset F0] [--fine] [--fft F]
              [--section-start S] [--noise V]
      Computes the single spectrum of the F samples at the frame offset and
      writes its standard and recovery decibel half-spectra (H values each)
      to DIR/std_db.f64 and DIR/rec_db.f64, and DIR/meta.json.
  script FILE.wav
      Loads the recording's script as the program does: FILE-EditedScript.txt
      when it exists, else the page named in FILE-ScriptUrl.txt is downloaded
      (the question is answered with yes), converted and extracted, leaving
      the same files beside the recording.  Prints {"log": [...], "lines":
      [...]}: the log lines in order and the script lines as read back.
      Exit status 0 when a script was loaded, 1 when none.
  pitch FILE.wav --out DIR [--fine] [--fft F] [--hop N] [--repeat K]
              [--section-start S] [--offset F0] [--noise V]
              [--result standard|recovery]
      Runs the analysis of spectrogram, then extracts pitch and harmonics as
      the program does for the picture shown (--result, default recovery:
      only the harmonic power depends on it) and writes DIR/pitch.csv: a
      header line, then one row per slice with slice, time_s (the slice's
      centre in seconds from the start of the file), pitch_hz (0: none),
      level (0..0.98), slice_power and harmonic_power (1 for the largest),
      in full double precision.
  stretch FILE.wav --speed S --out OUT.wav [--section-start N] [--start P]
              [--length Q]
      Writes what the player sounds for the Q samples of channel 1 that start
      P samples into the section at N (default: P 0, Q to the end of the
      section) at speed S (0.5 to 1.5 in steps of 0.05, the pitch kept; 1
      gives the samples unchanged) as a mono 16-bit WAV file, and prints the
      lengths as JSON.
)" + PictureUsage() + std::string(kMemosUsage) + std::string(kExportUsage) + R"(
Options:
  --out DIR            output folder (created when missing)
  --fine               fine sense mode (default normal)
  --fft F              slice length: 256, 512, ..., 32768 (default 2048 below
                       22050 Hz, else 4096)
  --hop N              samples between slices (default 512)
  --repeat K           number of slices; reduced to what fits after the
                       offset, at least 10 (default: as many as fit,
                       (L - F0 - F - 1)/hop for a section of L samples)
  --section-start S    first sample of the section in the file (default 0);
                       the section holds up to 441000 samples
  --offset F0          frame offset inside the section (default 0)
  --noise V            noise parameter of the restoration, kept in single
                       precision (default 0.0005)
  --result R           pitch: the picture shown, standard or recovery
                       (default recovery)
  -h, --help           this text

Exit status: 0 success, 1 the file could not be read, analysed or written,
2 wrong command line.  Errors are one line on standard error.
)";
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << "larkspan-cli: no command given; larkspan-cli --help lists the commands\n";
        return kCliUsage;
    }
    const bool help = args[0] == "help" || std::any_of(args.begin(), args.end(), [](const std::string& a) {
                          return a == "-h" || a == "--help";
                      });
    if (help) {
        out << CliUsage();
        return kCliOk;
    }
    if (args[0] == "script")
        return RunScriptCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    if (args[0] == "memos") return RunMemosCommand(args, out, err);
    if (args[0] == "export") return RunExportCommand(args, out, err);
    if (args[0] == "picture") return RunPictureCommand(args, err, err);
    if (args[0] == "stretch") return RunStretchCli(args, out, err);
    if (args[0] == "pitch") return RunPitchCommand(args, out, err);
    return ReportingErrors(err, [&] {
        const Command command = ParseCommand(args);
        if (command.name == "info") return Info(command, out);
        if (command.name == "spectrogram") return Spectrogram(command);
        return Single(command);
    });
}
