/*
 * Turns a command line into a stretched WAV file in one pass: the arguments are parsed, the
 * recording is read, one section of it is loaded, and a range of that section is stretched,
 * written and summed up as JSON. Positions nest: the section start counts from the beginning of
 * the recording, the range start from the beginning of the section. Bad input is thrown as one of
 * two local types, which only the outermost function turns into an error line and an exit status.
 * The summary follows the write, so a failed write prints none.
 */
#include "playback/cli/StretchCli.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "analysis/cli/CliCommands.h"
#include "playback/SpeechStretcher.h"
#include "wave/CWavPara.h"

namespace {

// Thrown for a command line that is refused as such and reported with kCliUsage; Failure is passed
// to CliError without a status of its own.
struct UsageError {
    std::string message;
};
struct Failure {
    std::string message;
};

struct StretchCommand {
    std::string wavPath;
    std::string outPath;
    std::optional<int> speed;
    int sectionStart = 0;
    int start = 0;
    // Unset means up to the end of the section, whose length is known only once the file has been
    // read.
    std::optional<int> length;
};

int WholeNumber(const std::string& option, const std::string& text, int least)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so "12x" gives 12 with ptr at the
    // x and is refused here; a number too large for int is refused through ec.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError{option + " needs a whole number, not '" + text + "'"};
    if (value < least)
        throw UsageError{option + " must be at least " + std::to_string(least)};
    return value;
}

StretchCommand Parse(const std::vector<std::string>& args)
{
    StretchCommand command;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            if (!command.wavPath.empty())
                throw UsageError{"more than one file: '" + arg + "'"};
            command.wavPath = arg;
            continue;
        }
        if (arg != "--speed" && arg != "--out" && arg != "--section-start" && arg != "--start" &&
            arg != "--length")
            throw UsageError{"unknown option '" + arg + "' for stretch"};
        if (i + 1 >= args.size())
            throw UsageError{arg + " needs a value"};
        // arg stays bound to the option's own element when i moves on to the value. A repeated
        // option overwrites the earlier value.
        const std::string& value = args[++i];
        if (arg == "--speed") {
            command.speed = playback::ParseSpeed(value);
            if (!command.speed)
                throw UsageError{"--speed must lie between 0.5 and 1.5 in steps of 0.05, not '" + value + "'"};
        } else if (arg == "--out") {
            command.outPath = value;
        } else if (arg == "--section-start") {
            command.sectionStart = WholeNumber(arg, value, 0);
        } else if (arg == "--start") {
            command.start = WholeNumber(arg, value, 0);
        } else {
            command.length = WholeNumber(arg, value, 1);
        }
    }
    if (command.wavPath.empty())
        throw UsageError{"stretch needs a WAV file"};
    if (!command.speed)
        throw UsageError{"stretch needs --speed S"};
    if (command.outPath.empty())
        throw UsageError{"stretch needs --out OUT.wav"};
    return command;
}

// Writes a mono 16-bit file; a failed write leaves no file behind.
void WriteWav(const std::string& path, int32_t rate, const std::vector<int16_t>& samples)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const auto header = MakeWavHeader(rate, 16, static_cast<uint32_t>(samples.size()));
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::vector<char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Bytes go out low byte first, as WAV requires, whatever the machine's own order: -2
        // becomes 0xFFFE and is stored as FE FF.
        const auto v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so an error that shows only then, such as a full
    // disk, is caught by the test below.
    file.close();
    if (!file) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw Failure{"cannot write " + path};
    }
}

int Stretch(const StretchCommand& command, std::ostream& out)
{
    // Must come before WriteWav, which truncates its target on opening and would destroy the
    // recording.
    if (CliSameFile(command.outPath, command.wavPath))
        throw UsageError{"--out names the recording itself: " + command.outPath};
    CWavPara wave;
    const int result = wave.ReadWave(command.wavPath);
    if (result != 0)
        throw Failure{"cannot read " + command.wavPath + " (result " + std::to_string(result) + ")"};
    // The largest start at which a whole section still fits: 100000 samples in total and a section
    // of 30000 give 70000.
    const int32_t last = wave.m_totalLength - wave.m_sectionLength;
    if (command.sectionStart > last)
        throw Failure{"--section-start must lie between 0 and " + std::to_string(last) + " for this file"};
    wave.m_sectionStart = command.sectionStart;
    wave.LoadSection16();
    const int32_t sectionLength = wave.m_sectionLength;
    if (command.start >= sectionLength)
        throw Failure{"--start must lie inside the section of " + std::to_string(sectionLength) + " samples"};
    const int32_t length = command.length.value_or(sectionLength - command.start);
    // Subtracting avoids the overflow that adding a huge --length to --start could cause. The
    // check above keeps the right side at 1 or more.
    if (length > sectionLength - command.start)
        throw Failure{"--start plus --length must not pass the end of the section of " +
                      std::to_string(sectionLength) + " samples"};

    const std::vector<int16_t> stretched =
        playback::StretchSamples(wave.m_sectionSamples16.get() + command.start, static_cast<std::size_t>(length),
                                 wave.m_sampleFreq, *command.speed);
    if (stretched.size() != playback::StretchedFrames(static_cast<uint64_t>(length), *command.speed))
        throw Failure{"the range could not be stretched (out of memory)"};
    WriteWav(command.outPath, wave.m_sampleFreq, stretched);
    // "first" counts from the beginning of the recording, added in 64 bits: section start 70000
    // and start 500 give 70500.
    out << "{\n"
        << "  \"speed\": " << playback::FormatSpeed(*command.speed) << ",\n"
        << "  \"sampleRate\": " << wave.m_sampleFreq << ",\n"
        << "  \"first\": " << int64_t{command.sectionStart} + command.start << ",\n"
        << "  \"inputLength\": " << length << ",\n"
        << "  \"outputLength\": " << stretched.size() << "\n"
        << "}\n";
    return kCliOk;
}

}  // namespace

int RunStretchCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        return Stretch(Parse(args), out);
    } catch (const UsageError& error) {
        return CliError(err, error.message, kCliUsage);
    } catch (const Failure& failure) {
        return CliError(err, failure.message);
    } catch (const std::exception& error) {
        return CliError(err, error.what());
    }
}
