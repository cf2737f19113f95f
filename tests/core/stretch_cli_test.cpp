// larkspan-cli stretch: the file it writes is what the player sounds (the
// same stretcher, the same range), and its command-line errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "analysis/cli/CliCommands.h"
#include "playback/SpeechStretcher.h"
#include "playback/cli/StretchCli.h"
#include "tests/pitch_probe.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;

// The braces build the vector from the iterator range. A file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a three-second stereo recording written by hand, and m_left keeps channel 1 as
// the reference for what the command should read.
class StretchCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("larkspan_stretch_cli_") + info->name());
        // The folder name is fixed for each test, so files left by an interrupted run are removed
        // before they can affect this one.
        fs::remove_all(m_dir);
        // The name of a parameterised test contains a slash, which makes the path two levels deep,
        // so the parent has to be created as well.
        fs::create_directories(m_dir);
        // Stereo: channel 1 a vowel, channel 2 something else entirely.
        m_left = pitch_probe::Vowel(3 * 16000, 16000, 150.0);
        m_wav = (m_dir / "talk.wav").string();
        std::ofstream out(m_wav, std::ios::binary);
        // WAV numbers are little-endian. Shifting out the low byte first gives that order on any
        // host.
        auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
        auto put16 = [&](uint16_t v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
        // A frame is two channels of two bytes, so 48000 frames take 192000 bytes.
        const auto bytes = static_cast<uint32_t>(m_left.size() * 4);
        // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the
        // data. The format fields are a 16-byte chunk, PCM and two channels.
        out.write("RIFF", 4); put32(36 + bytes); out.write("WAVEfmt ", 8); put32(16); put16(1); put16(2);
        // The byte rate follows from the rest: 16000 frames of 4 bytes make 64000 a second. It
        // must change along with the rate or the sample size.
        put32(16000); put32(64000); put16(4); put16(16); out.write("data", 4); put32(bytes);
        for (std::size_t i = 0; i < m_left.size(); ++i) {
            put16(static_cast<uint16_t>(m_left[i]));
            // The ramp wraps around at 16 bits. Reading or mixing in this channel would make the
            // output differ from m_left.
            put16(static_cast<uint16_t>(i * 31));
        }
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Both streams are emptied first, so a test that runs several commands sees only the messages
    // of the last one.
    int Run(std::vector<std::string> args)
    {
        m_out.str("");
        m_err.str("");
        return RunCli(args, m_out, m_err);
    }

    fs::path m_dir;
    std::string m_wav;
    std::vector<int16_t> m_left;
    std::ostringstream m_out, m_err;
};

TEST_F(StretchCliTest, writesTheRangeAsThePlayerSoundsIt)
{
    const std::string out = (m_dir / "slow.wav").string();
    ASSERT_EQ(Run({"stretch", m_wav, "--speed", "0.75", "--start", "4000", "--length", "16000", "--out", out}),
              kCliOk)
        << m_err.str();
    const std::vector<uint8_t> file = ReadBytes(out);
    // The speed is given in percent here, and --start and --length count samples. At 75 percent,
    // 16000 samples become 16000 / 0.75, which is 21333 after dropping the fraction.
    const std::vector<int16_t> expected = playback::StretchSamples(m_left.data() + 4000, 16000, 16000, 75);
    ASSERT_EQ(expected.size(), 21333u);
    const auto header = MakeWavHeader(16000, 16, static_cast<uint32_t>(expected.size()));
    // The output is mono, with two bytes a sample after the 44-byte header: 44 + 42666 = 42710
    // bytes.
    ASSERT_EQ(file.size(), 44 + 2 * expected.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    EXPECT_EQ(pitch_probe::ReadWavSamples(file, 1), expected);
    EXPECT_NE(m_out.str().find("\"outputLength\": 21333"), std::string::npos) << m_out.str();
    EXPECT_EQ(m_err.str(), "");

    // At 1 the samples of channel 1 come out unchanged: the whole section by
    // default, or the rest of it after --start.
    ASSERT_EQ(Run({"stretch", m_wav, "--speed", "1", "--out", out}), kCliOk) << m_err.str();
    EXPECT_EQ(pitch_probe::ReadWavSamples(ReadBytes(out), 1), m_left);
    ASSERT_EQ(Run({"stretch", m_wav, "--speed", "1.00", "--start", "100", "--out", out}), kCliOk);
    // Without --length the range runs to the end of the section, so a start of 100 leaves 47900
    // samples.
    EXPECT_EQ(pitch_probe::ReadWavSamples(ReadBytes(out), 1),
              std::vector<int16_t>(m_left.begin() + 100, m_left.end()));
}

// message is only a fragment that the error text has to contain, so the wording around it may
// change.
struct BadCommand {
    const char* name;
    std::vector<std::string> args;  // after "stretch FILE"
    int status;
    const char* message;
};

class StretchCliErrors : public StretchCliTest, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(StretchCliErrors, sayWhatIsWrongAndWriteNothing)
{
    const fs::path out = m_dir / "out.wav";
    std::vector<std::string> args = {"stretch", m_wav};
    // The table is built before any test folder exists, so OUT stands in for the path and is
    // replaced here.
    for (const std::string& a : GetParam().args)
        args.push_back(a == "OUT" ? out.string() : a);
    m_out.str("");
    EXPECT_EQ(RunStretchCli(args, m_out, m_err), GetParam().status);
    const std::string err = m_err.str();
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    // An error is exactly one line, with its line end.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(out));
}

// In this table, faults visible in the arguments alone give kCliUsage, and those that depend on
// the recording's length give kCliFailed. With 48000 samples the last valid start is 47999, and
// 40000 + 8001 passes the end by one.
const BadCommand kBadCommands[] = {
    {"noSpeed", {"--out", "OUT"}, kCliUsage, "needs --speed"},
    {"noOut", {"--speed", "0.75"}, kCliUsage, "needs --out"},
    {"speedOffTheGrid", {"--speed", "0.77", "--out", "OUT"}, kCliUsage, "in steps of 0.05"},
    {"speedTooLow", {"--speed", "0.25", "--out", "OUT"}, kCliUsage, "between 0.5 and 1.5"},
    {"unknownOption", {"--speed", "0.75", "--out", "OUT", "--fine"}, kCliUsage, "unknown option '--fine'"},
    {"missingValue", {"--out", "OUT", "--speed"}, kCliUsage, "--speed needs a value"},
    {"negativeStart", {"--speed", "0.75", "--out", "OUT", "--start", "-1"}, kCliUsage, "at least 0"},
    {"emptyLength", {"--speed", "0.75", "--out", "OUT", "--length", "0"}, kCliUsage, "at least 1"},
    {"notANumber", {"--speed", "0.75", "--out", "OUT", "--length", "2k"}, kCliUsage, "whole number"},
    {"startPastTheSection", {"--speed", "0.75", "--out", "OUT", "--start", "48000"}, kCliFailed,
     "inside the section of 48000"},
    {"lengthPastTheSection", {"--speed", "0.75", "--out", "OUT", "--start", "40000", "--length", "8001"},
     kCliFailed, "must not pass the end"},
    {"sectionPastTheFile", {"--speed", "0.75", "--out", "OUT", "--section-start", "1"}, kCliFailed,
     "between 0 and 0"},
};
INSTANTIATE_TEST_SUITE_P(Cases, StretchCliErrors, ::testing::ValuesIn(kBadCommands),
                         [](const auto& info) { return info.param.name; });

TEST_F(StretchCliTest, refusesToWriteOverItsOwnRecording)
{
    std::ifstream in(m_wav, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    const fs::path link = m_dir / "same.wav";
    // A hard link is the same file under an unrelated name, so comparing path text, even after
    // removing the dot, would not notice it.
    fs::create_hard_link(m_wav, link);
    for (const std::string& out : {m_wav, (m_dir / "." / "talk.wav").string(), link.string()}) {
        EXPECT_EQ(Run({"stretch", m_wav, "--speed", "0.75", "--out", out}), kCliUsage) << out;
        EXPECT_NE(m_err.str().find("--out names the recording itself"), std::string::npos) << m_err.str();
    }
    std::ifstream after(m_wav, std::ios::binary);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the whole recording.
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(after)), {}) == before);
}

TEST_F(StretchCliTest, reportsAFileItCannotReadOrWrite)
{
    const std::string notWav = (m_dir / "notes.wav").string();
    std::ofstream(notWav) << "not a recording\n";
    EXPECT_EQ(Run({"stretch", notWav, "--speed", "0.75", "--out", (m_dir / "o.wav").string()}), kCliFailed);
    EXPECT_NE(m_err.str().find("cannot read"), std::string::npos);
    // The recording is readable here, so the failure comes from the output path, whose folders do
    // not exist and are not created by the command.
    EXPECT_EQ(Run({"stretch", m_wav, "--speed", "0.75", "--out", (m_dir / "no/such/dir/o.wav").string()}),
              kCliFailed);
    EXPECT_NE(m_err.str().find("cannot write"), std::string::npos);
    EXPECT_NE(CliUsage().find("stretch FILE.wav --speed S --out OUT.wav"), std::string::npos);
}

}  // namespace
