/*
 * Turns a WAV file into a run of grey PNG pictures, one for each stretch of samples. The arguments
 * are parsed and checked first, then the file is read whole and cut into sections, which worker
 * threads take one by one from a shared counter. Each worker analyses a section in work memory of
 * its own and writes the picture, while the job description and the cached samples are shared and
 * only read. Errors inside travel as two exception types or as result strings, and become one
 * error line and an exit status at the end.
 */
#include "analysis/cli/PictureCli.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "analysis/CWorkMemory.h"
#include "analysis/ParallelFor.h"
#include "analysis/Spectrogram.h"
#include "analysis/Spectrum.h"
#include "analysis/cli/CliCommands.h"
#include "analysis/cli/PngFile.h"
#include "canvas/SpectrogramPicture.h"
#include "wave/CWavPara.h"

namespace {

// Thrown for a faulty command line; RunPictureCommand turns it into kCliUsage, whereas
// PictureFailure ends as kCliFailed. Neither type derives from std::exception, so each needs its
// own catch clause.
struct PictureUsageError {
    std::string message;
};

struct PictureFailure {
    std::string message;
};

// The picture command's options; unset ones take the defaults of a read in
// the window.
struct PictureOptions {
    std::string wavPath;
    std::string outDir;
    bool fine = false;
    // Left unset until the file has been read, because several defaults depend on its sampling
    // frequency.
    std::optional<int> fftSize, hop, sectionStart, sections, lowHz, highHz;
    std::optional<double> noise, dBLow, dBHigh;
    // Size of the full picture including a border of 4 pixels in each direction, so the default
    // plot area is 996 x 296.
    int width = 1000, height = 300;
};

// Accepts text only if the number fills it completely: "512" passes, while "512x", " 512", "+512"
// and an empty string give nullopt, as does a value too large for T.
template <typename T>
std::optional<T> ParseNumber(const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    // from_chars also reads "inf" and "nan" as floating-point values, which the range checks and
    // the analysis should not receive.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Starts at index 1 because args[0] is the command's name. A repeated option overwrites the
// earlier value, but a second file is an error. Range checks wait until the loop is over, so they
// see the final values.
PictureOptions ParsePictureOptions(const std::vector<std::string>& args)
{
    PictureOptions o;
    enum class Kind { Flag, Text, Whole, Real };
    static const std::map<std::string, Kind> accepted = {
        {"--out", Kind::Text},       {"--fine", Kind::Flag},      {"--fft", Kind::Whole},
        {"--hop", Kind::Whole},      {"--noise", Kind::Real},     {"--section-start", Kind::Whole},
        {"--sections", Kind::Whole}, {"--low-hz", Kind::Whole},   {"--high-hz", Kind::Whole},
        {"--db-low", Kind::Real},    {"--db-high", Kind::Real},   {"--width", Kind::Whole},
        {"--height", Kind::Whole},
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            if (!o.wavPath.empty()) throw PictureUsageError{"more than one file: '" + arg + "'"};
            o.wavPath = arg;
            continue;
        }
        const auto option = accepted.find(arg);
        if (option == accepted.end()) throw PictureUsageError{"unknown option '" + arg + "' for picture"};
        if (option->second == Kind::Flag) {
            o.fine = true;
            continue;
        }
        if (i + 1 >= args.size()) throw PictureUsageError{arg + " needs a value"};
        // The next argument is taken as the value whatever it looks like, so negative numbers such
        // as "--db-low -120" work; the increment keeps the loop from reading it again as an
        // option.
        const std::string& value = args[++i];
        if (option->second == Kind::Text) {
            o.outDir = value;
            continue;
        }
        if (option->second == Kind::Real) {
            const std::optional<double> number = ParseNumber<double>(value);
            if (!number) throw PictureUsageError{arg + " needs a number, not '" + value + "'"};
            if (arg == "--noise") {
                // The noise value is later narrowed to float, and that conversion is undefined for
                // a double outside float's range.
                if (std::fabs(*number) > std::numeric_limits<float>::max())
                    throw PictureUsageError{"--noise lies beyond the single-precision range"};
                o.noise = number;
            }
            if (arg == "--db-low") o.dBLow = number;
            if (arg == "--db-high") o.dBHigh = number;
            continue;
        }
        const std::optional<int> number = ParseNumber<int>(value);
        if (!number) throw PictureUsageError{arg + " needs a whole number, not '" + value + "'"};
        if (arg == "--fft") o.fftSize = number;
        if (arg == "--hop") o.hop = number;
        if (arg == "--section-start") o.sectionStart = number;
        if (arg == "--sections") o.sections = number;
        if (arg == "--low-hz") o.lowHz = number;
        if (arg == "--high-hz") o.highHz = number;
        if (arg == "--width") o.width = *number;
        if (arg == "--height") o.height = *number;
    }
    if (o.wavPath.empty()) throw PictureUsageError{"picture needs a WAV file"};
    if (o.outDir.empty()) throw PictureUsageError{"picture needs --out DIR"};
    if (o.fftSize) {
        const int f = *o.fftSize;
        // A power of two has a single bit set, so clearing its lowest bit leaves zero: 4096 & 4095
        // is 0, but 3000 & 2999 is not.
        if (f < 256 || f > 32768 || (f & (f - 1)) != 0)
            throw PictureUsageError{"--fft must be 256, 512, 1024, 2048, 4096, 8192, 16384 or 32768"};
    }
    if (o.hop && *o.hop < 1) throw PictureUsageError{"--hop must be at least 1"};
    if (o.sectionStart && *o.sectionStart < 0)
        throw PictureUsageError{"--section-start must not be negative"};
    if (o.sections && *o.sections < 1) throw PictureUsageError{"--sections must be at least 1"};
    // The picture is at most as large as a screen's canvas could be.
    if (o.width < 5 || o.width > 16384 || o.height < 5 || o.height > 16384)
        throw PictureUsageError{"--width and --height must lie between 5 and 16384"};
    return o;
}

// One section: where it starts in the file and how long it is.
struct Section {
    // Counts the drawn sections from 0, not their place in the file: with --section-start 441000
    // the first picture is still section-0000.png.
    int index;
    std::int64_t start;
    int length;
};

// Everything the workers share, read only.
struct PictureJob {
    // Not owned; the recording lives in RunPictureCommand, which joins the workers before it goes
    // out of scope.
    const CWavPara* wave;
    int fftSize, hop, fine;
    double noise;
    SpectrogramView view;  // matrix, columns and rows set per section
    int plotWidth, plotHeight;
    std::filesystem::path outDir;
};

// Four digits are a minimum width: 12 gives section-0012.png and 10000 gives section-10000.png.
// The buffer has room for the longest int.
std::string SectionFileName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "section-%04d.png", index);
    return name;
}

// Computes one section in work (sized anew only when K changes) and writes
// its picture.  Empty on success, otherwise what went wrong.
std::string DrawSection(const PictureJob& job, const Section& section, CWorkMemory& work,
                        int threads)
{
    // With 441000 samples, F = 4096 and hop 512 this is 436903 / 512 = 853 slices. The section
    // loop in RunPictureCommand uses the same formula for its minimum, so change both together.
    const int sliceCount = (section.length - job.fftSize - 1) / job.hop;
    // The length is compared as well, since 441000 and 440900 samples both give 853 slices in that
    // example. FFT size and hop stay fixed for the whole job and need no check.
    if (work.m_sliceCount != sliceCount || work.m_dataLength != section.length || !work.m_frameSamples) {
        if (work.Prepare(job.fftSize, section.length, job.fine, job.hop, sliceCount) != 0)
            return "failed allocation memory.";
        work.MapForRun(false);
    }
    // The section's start is used directly as an index into the cache, which works because the
    // cache was asked to hold the file from its first sample.
    const std::int16_t* samples = job.wave->m_cache[0].get() + section.start;
    std::copy(samples, samples + work.m_frameLength, work.m_frameSamples.get());
    // Computed straight into the decibel matrices and converted there: the
    // same values the window shows after a run.
    if (ComputeSpectrogramInto(work, job.noise, work.m_stdDb.get(), work.m_recoveryDb.get(), {},
                               {}, threads) != kRunDone)
        return "the analysis could not be computed (out of memory)";
    // Source and destination are the same matrices, so the conversion happens in place and needs
    // no second pair. It has to come before the view below reads m_recoveryDb.
    FinishSpectrogram(work.m_stdDb.get(), work.m_stdDb.get(), work.m_recoveryDb.get(),
                      work.m_recoveryDb.get(), work.m_sliceCount, work.Bins(), work.Kind(), threads);
    // A copy, because the job is shared between workers and the matrix and its size differ from
    // section to section.
    SpectrogramView view = job.view;
    view.matrix = work.m_recoveryDb.get();
    view.columns = work.m_sliceCount;
    view.rows = work.Bins();
    GreyPicture picture;
    if (!RenderGreyPicture(view, job.plotWidth, job.plotHeight, picture, threads))
        return "nothing to draw for this frequency range and picture size";
    return WriteGreyPng((job.outDir / SectionFileName(section.index)).string(), picture.width,
                        picture.height, picture.grey.data());
}

}  // namespace

// The defaults and limits in this text are written out by hand; keep them in step with
// ParsePictureOptions and RunPictureCommand.
std::string PictureUsage()
{
    return R"(  picture FILE.wav --out DIR [--fine] [--fft F] [--hop N] [--noise V]
              [--section-start S] [--sections N] [--low-hz A] [--high-hz B]
              [--db-low C] [--db-high D] [--width W] [--height H]
      Reads the file once and writes the recovery time-frequency picture of
      N sections of up to 441000 samples, from sample S on (default: every
      section to the end of the file; a last section too short for 10 slices
      is left out), as DIR/section-0000.png, section-0001.png, ...: the grey
      pixels that the window draws into a picture of W x H pixels (default
      1000 x 300; the PNG holds the columns the slices span and the H - 4
      rows of the plot area).  Each section is analysed as the window
      analyses a section (K = (L - F - 1)/hop slices).  Frequency range A..B
      Hz and level range C..D dB default to the window's defaults after a
      read (0..8000 Hz and -160..0 dB; 0..6000 Hz and -130..0 dB below
      22050 Hz) and are corrected as the parameter block corrects them.  A
      progress line goes to standard error.
)";
}

// Works in a fixed order: parse, read, correct the display range, cut sections, create the folder,
// draw. The folder comes late so that an unreadable or too short file does not leave an empty one
// behind.
int RunPictureCommand(const std::vector<std::string>& args, std::ostream& err,
                      std::ostream& progress)
{
    try {
        const PictureOptions o = ParsePictureOptions(args);
        CWavPara wave;
        // The whole file in the sample cache: one pass over the file, and
        // every section is served from memory.
        wave.m_cacheLength = std::numeric_limits<std::int32_t>::max();
        const int read = wave.ReadWave(o.wavPath);
        if (read != 0)
            throw PictureFailure{"cannot read " + o.wavPath + " (result " + std::to_string(read) + ")"};
        // A file at exactly 22050 Hz gets the larger defaults.
        const bool low = wave.m_sampleFreq < 22050;
        const int fftSize = o.fftSize.value_or(low ? 2048 : 4096);
        const int hop = o.hop.value_or(512);
        if (wave.SetDisplayRange(o.lowHz.value_or(0), o.highHz.value_or(low ? 6000 : 8000),
                                 o.dBLow.value_or(low ? -130.0 : -160.0), o.dBHigh.value_or(0.0)) != 0)
            throw PictureFailure{"the file names no sampling frequency"};

        // The sections to draw.
        const std::int64_t total = wave.m_totalLength;
        // Positions are 64-bit so that adding the section limit to a start near the int maximum
        // cannot overflow. A start at or past the end skips the loop and ends in the error below.
        const std::int64_t first = o.sectionStart.value_or(0);
        const int limit = wave.m_sectionLimit;
        std::vector<Section> sections;
        for (std::int64_t start = first; start < total; start += limit) {
            if (o.sections && static_cast<int>(sections.size()) >= *o.sections) break;
            const int length = static_cast<int>(std::min<std::int64_t>(limit, total - start));
            // With F = 4096 and hop 512 a section needs 9217 samples for 10 slices. In a file of
            // 890000 samples the third section has 8000 left, which gives 7, so two are drawn.
            // Stopping is enough, as later sections are never longer.
            if ((length - fftSize - 1) / hop <= 9) break;  // data length not enough
            sections.push_back({static_cast<int>(sections.size()), start, length});
        }
        if (sections.empty())
            throw PictureFailure{"data length not enough: no section from sample " +
                                 std::to_string(first) + " holds 10 slices"};

        std::error_code error;
        std::filesystem::create_directories(o.outDir, error);
        if (error || !std::filesystem::is_directory(o.outDir))
            throw PictureFailure{"cannot create the output folder " + o.outDir};

        PictureJob job;
        job.wave = &wave;
        job.fftSize = fftSize;
        job.hop = hop;
        job.fine = o.fine ? 1 : 0;
        // Both branches pass through float, so "--noise 0.0005" gives exactly the same analysis as
        // leaving the option out.
        job.noise = o.noise ? static_cast<double>(static_cast<float>(*o.noise))
                            : static_cast<double>(0.0005f);
        job.view.sampleRate = wave.m_sampleFreq;
        job.view.hop = hop;
        // Read back from the wave instead of from the options, because SetDisplayRange may have
        // corrected the values.
        job.view.lowHz = wave.m_freqLow;
        job.view.highHz = wave.m_freqHigh;
        job.view.dBLow = wave.m_dBLow;
        job.view.dBHigh = wave.m_dBHigh;
        job.plotWidth = o.width - 4;
        job.plotHeight = o.height - 4;
        job.outDir = o.outDir;

        // One section per worker at a time, each worker with its own work
        // memory: memory stays at one section's work memory per worker.
        const int cores = AllCores();
        const int count = static_cast<int>(sections.size());
        const int workers = std::min(cores, count);
        // Cores left over go into the sections: 8 cores and 3 sections give 3 workers with 2
        // threads each, while 20 sections give 8 workers with 1 thread each. The section list is
        // not empty here, so workers is not zero for want of sections.
        const int threadsPerSection = std::max(1, cores / workers);
        std::atomic<int> next{0};
        std::atomic<bool> stop{false};
        std::mutex reportLock;
        // This count and the failure text are guarded by reportLock while workers run; the lock
        // also keeps progress lines from mixing.
        int done = 0;
        std::string failure;
        auto worker = [&]() {
            CWorkMemory work;
            while (!stop) {
                // The atomic increment hands each index to one worker only, so no two write the
                // same PNG.
                const int i = next.fetch_add(1);
                if (i >= count) break;
                const std::string result = DrawSection(job, sections[i], work, threadsPerSection);
                std::lock_guard<std::mutex> lock(reportLock);
                if (!result.empty()) {
                    // Only the first reported failure is kept. Other workers finish the section
                    // they are on and then see stop; pictures already written stay on disk.
                    if (failure.empty()) failure = "section " + std::to_string(i) + ": " + result;
                    stop = true;
                    break;
                }
                ++done;
                if (count > 1) progress << "\rlarkspan-cli: picture: " << done << " of " << count << " sections" << std::flush;
            }
        };
        std::vector<std::thread> pool;
        try {
            // Starts at 1 because the calling thread is a worker too. The exception must be caught
            // here: leaving the scope with unjoined threads in the pool would terminate the
            // program.
            for (int i = 1; i < workers; ++i) pool.emplace_back(worker);
        } catch (...) {
            // fewer workers: the ones started and this thread share the sections
        }
        worker();
        // The threads hold references to local variables, and failure is read without the lock
        // below, so both rely on this join.
        for (std::thread& thread : pool) thread.join();
        if (count > 1) progress << "\n";
        if (!failure.empty()) throw PictureFailure{failure};
        return kCliOk;
    } catch (const PictureUsageError& e) {
        return CliError(err, e.message, kCliUsage);
    } catch (const PictureFailure& e) {
        return CliError(err, e.message);
    } catch (const std::exception& e) {
        return CliError(err, e.what());
    }
}
