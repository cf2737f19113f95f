// larkspan-cli: command-line errors, and the files that its commands write
// compared with the analysis run directly.  The command sources are compiled
// into this test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "analysis/Spectrum.h"
#include "analysis/cli/CliCommands.cpp"
#include "analysis_signals.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("larkspan_cli_") + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_samples = analysis_signals::SpeechLike(30000, 16000, 13);
        m_wav = (m_dir / "talk.wav").string();
        std::ofstream file(m_wav, std::ios::binary);
        const auto header = MakeWavHeader(16000, 16, static_cast<uint32_t>(m_samples.size()));
        file.write(reinterpret_cast<const char*>(header.data()), header.size());
        for (double v : m_samples) {
            const auto s = static_cast<int16_t>(v);
            const unsigned char bytes[2] = {static_cast<unsigned char>(s & 0xff),
                                            static_cast<unsigned char>((s >> 8) & 0xff)};
            file.write(reinterpret_cast<const char*>(bytes), 2);
        }
    }
    void TearDown() override { fs::remove_all(m_dir); }

    int Run(const std::vector<std::string>& args)
    {
        m_out.str("");
        m_err.str("");
        return RunCli(args, m_out, m_err);
    }

    static std::vector<double> ReadDoubles(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
        std::vector<double> values(bytes.size() / 8);
        std::memcpy(values.data(), bytes.data(), values.size() * 8);  // little-endian host
        return values;
    }

    fs::path m_dir;
    std::string m_wav;
    std::vector<double> m_samples;
    std::ostringstream m_out, m_err;
};

TEST_F(CliTest, reportsEveryCommandLineErrorAsOneLineAndStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"transcode", "x.wav"},
        {"info"},
        {"spectrogram", "x.wav"},                                    // no --out
        {"spectrogram", "x.wav", "--out"},                           // no value
        {"spectrogram", "x.wav", "--out", "d", "--fft", "3000"},
        {"spectrogram", "x.wav", "--out", "d", "--hop", "12x"},
        {"spectrogram", "x.wav", "--out", "d", "--hop", "0"},
        {"spectrogram", "x.wav", "--out", "d", "--noise", "nan"},
        {"single", "x.wav", "--out", "d", "--repeat", "5"},          // not an option of single
        {"info", "a.wav", "b.wav"},
        {"trans\ncode", "x.wav"},                                  // a line break in what is quoted
        {"spectrogram", "x.wav", "--out", "d", "--hop", "1\r\n2"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), kCliUsage) << (args.empty() ? "" : args[0]);
        const std::string err = m_err.str();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("larkspan-cli: ", 0), 0u) << err;
        EXPECT_TRUE(m_out.str().empty());
    }
    EXPECT_EQ(Run({"--help"}), kCliOk);
    for (const char* word : {"info", "spectrogram", "single", "--out", "--fine", "--fft", "--hop",
                             "--repeat", "--section-start", "--offset", "--noise"})
        EXPECT_NE(m_out.str().find(word), std::string::npos) << word;
}

TEST_F(CliTest, infoPrintsTheHeaderValuesAndFailsOnAMissingFile)
{
    ASSERT_EQ(Run({"info", m_wav}), kCliOk) << m_err.str();
    const std::string json = m_out.str();
    for (const char* field : {"\"result\": 0", "\"sampleRate\": 16000", "\"bitsPerSample\": 16",
                              "\"channels\": 1", "\"totalLength\": 30000",
                              "\"sectionLength\": 30000", "\"overviewStep\": 1",
                              "\"overviewLength\": 30000", "\"peaks\": ["})
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;

    EXPECT_EQ(Run({"info", (m_dir / "missing.wav").string()}), kCliFailed);
    EXPECT_NE(m_err.str().find("result 2"), std::string::npos);
    // A path with a line break is quoted escaped: still one line.
    EXPECT_EQ(Run({"info", (m_dir / "two\nlines.wav").string()}), kCliFailed);
    const std::string err = m_err.str();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("two\\nlines.wav"), std::string::npos) << err;
}

TEST_F(CliTest, spectrogramWritesTheMatricesOfTheRun)
{
    const fs::path out = m_dir / "run";
    ASSERT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--fine", "--offset", "1000"}),
              kCliOk)
        << m_err.str();
    // defaults: F 2048 below 22050 Hz, hop 512, K = (L - F0 - F - 1) / 512
    const int f = 2048, hop = 512, k = (30000 - 1000 - f - 1) / hop;
    CWorkMemory work;
    ASSERT_EQ(work.Prepare(f, 30000, 1, hop, k), 0);
    ASSERT_EQ(AnalyseFrameAt(work, m_samples.data(), 30000, 1000, static_cast<double>(0.0005f)), 0);
    ASSERT_EQ(ComputeSpectrogram(work, static_cast<double>(0.0005f), {}, {}), kRunDone);
    FinishSpectrogram(work);

    const std::size_t count = static_cast<std::size_t>(k) * (f / 2);
    const std::vector<double> std = ReadDoubles(out / "std_db.f64");
    const std::vector<double> rec = ReadDoubles(out / "rec_db.f64");
    ASSERT_EQ(std.size(), count);
    ASSERT_EQ(rec.size(), count);
    EXPECT_EQ(std::memcmp(std.data(), work.m_stdDb.get(), count * 8), 0);
    EXPECT_EQ(std::memcmp(rec.data(), work.m_recoveryDb.get(), count * 8), 0);

    std::ifstream meta(out / "meta.json");
    const std::string text((std::istreambuf_iterator<char>(meta)), {});
    for (const std::string& field : {"\"K\": " + std::to_string(k), std::string("\"H\": 1024"),
                                    std::string("\"F\": 2048"), std::string("\"hop\": 512"),
                                    std::string("\"fs\": 16000"), std::string("\"sectionStart\": 0"),
                                    std::string("\"frameOffset\": 1000"), std::string("\"fine\": true")})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
}

TEST_F(CliTest, spectrogramFitsARequestedSliceCountOrRefusesTooLittleData)
{
    const fs::path out = m_dir / "fit";
    ASSERT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--fft", "1024", "--hop", "256",
                   "--repeat", "100000"}),
              kCliOk)
        << m_err.str();
    EXPECT_EQ(ReadDoubles(out / "rec_db.f64").size(), static_cast<std::size_t>((30000 - 1025) / 256) * 512);

    EXPECT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--hop", "4000", "--repeat", "50"}),
              kCliFailed);
    EXPECT_NE(m_err.str().find("data length not enough"), std::string::npos);
    EXPECT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--section-start", "1"}),
              kCliFailed) << "the section already covers the whole file";
}

TEST_F(CliTest, singleWritesBothHalfSpectraOfTheSliceAtTheOffset)
{
    const fs::path out = m_dir / "single";
    ASSERT_EQ(Run({"single", m_wav, "--out", out.string(), "--offset", "5000", "--fft", "1024"}),
              kCliOk)
        << m_err.str();
    CSliceWorkspace workspace;
    std::vector<double> ps(512), ds(512), ar(512), dr(512);
    ASSERT_EQ(SingleSpectrum(workspace, m_samples.data() + 5000, 1024, 0,
                             static_cast<double>(0.0005f), ps.data(), ds.data(), ar.data(),
                             dr.data()),
              0);
    const std::vector<double> std = ReadDoubles(out / "std_db.f64");
    const std::vector<double> rec = ReadDoubles(out / "rec_db.f64");
    ASSERT_EQ(std.size(), 512u);
    ASSERT_EQ(rec.size(), 512u);
    EXPECT_EQ(std::memcmp(std.data(), ds.data(), 512 * 8), 0);
    EXPECT_EQ(std::memcmp(rec.data(), dr.data(), 512 * 8), 0);

    EXPECT_EQ(Run({"single", m_wav, "--out", out.string(), "--offset", "29000"}), kCliFailed);
}

}  // namespace
