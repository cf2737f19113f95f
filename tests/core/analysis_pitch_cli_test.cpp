// larkspan-cli pitch: the table it writes compared with the analysis and the
// extraction run directly, and its command-line errors.
#include <gtest/gtest.h>

#include "../support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Pitch.h"
#include "analysis/Spectrogram.h"
#include "analysis/cli/CliCommands.h"
#include "analysis/cli/PitchCli.h"
#include "analysis_signals.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;

// Runs the pitch command in-process through RunCli on a generated recording and reads back the
// pitch.csv it writes. The fixture gives each test its own temporary folder with the recording,
// and captures the output and error streams of the latest run. One test repeats the same analysis
// directly on the samples and expects identical numbers, so both paths must use the same
// parameters and precision. The others check the default result kind and the form of error
// messages.
constexpr int kRate = 16000;

class PitchCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh folder per test keeps outputs of one test from satisfying the checks of another.
        m_dir = MakeUniqueTempDir("larkspan-pitch-cli-");
        // Longer than one section, so that a section can start later.
        m_samples = analysis_signals::SpeechLike(441000 + 30000, kRate, 17);
        m_wav = (m_dir / "talk.wav").string();
        analysis_signals::WriteMonoWav16(m_wav, m_samples, kRate);
    }
    // The recursive removal also takes the output folders that the commands created inside m_dir.
    void TearDown() override { fs::remove_all(m_dir); }

    int Run(const std::vector<std::string>& args)
    {
        // Both streams are emptied first, so the checks after a run see the text of that command
        // alone.
        m_out.str("");
        m_err.str("");
        return RunCli(args, m_out, m_err);
    }

    // The rows of a pitch table as numbers; the header line is checked.
    static std::vector<std::vector<double>> ReadTable(const fs::path& path)
    {
        std::ifstream file(path);
        std::string line;
        std::getline(file, line);
        // A file that could not be opened leaves the line empty, so it fails here and yields no
        // rows. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_EQ(line, "slice,time_s,pitch_hz,level,slice_power,harmonic_power");
        std::vector<std::vector<double>> rows;
        while (std::getline(file, line)) {
            std::vector<double> row;
            std::istringstream fields(line);
            std::string field;
            while (std::getline(fields, field, ',')) row.push_back(std::strtod(field.c_str(), nullptr));
            EXPECT_EQ(row.size(), 6u) << line;
            rows.push_back(row);
        }
        return rows;
    }

    fs::path m_dir;
    std::string m_wav;
    std::vector<double> m_samples;
    std::ostringstream m_out, m_err;
};

TEST_F(PitchCliTest, writesTheCurvesOfTheExtractionWithTheSliceCentres)
{
    // The section covers samples 20000 to 461000 of the 471000 available, so it fits without
    // reaching the end.
    const int sectionStart = 20000, offset = 1000, f = 1024, hop = 256, k = 40;
    CWorkMemory work;
    ASSERT_EQ(work.Prepare(f, 441000, 1, hop, k), 0);
    // The frame is taken at the offset within the section, not within the recording. The float
    // constant widened to double is not equal to 0.0005, and a different value here could upset
    // the exact comparisons below.
    ASSERT_EQ(AnalyseFrameAt(work, m_samples.data() + sectionStart, 441000, offset,
                             static_cast<double>(0.0005f)),
              0);
    // The spectrogram must be complete and finished before curves are extracted; it is computed
    // once and serves both result kinds.
    ASSERT_EQ(ComputeSpectrogram(work, static_cast<double>(0.0005f), {}, {}), kRunDone);
    FinishSpectrogram(work);

    std::vector<std::vector<double>> tables[2];
    const char* results[2] = {"standard", "recovery"};
    for (int i = 0; i < 2; ++i) {
        const fs::path out = m_dir / results[i];
        ASSERT_EQ(Run({"pitch", m_wav, "--out", out.string(), "--fine", "--fft", std::to_string(f),
                       "--hop", std::to_string(hop), "--repeat", std::to_string(k), "--section-start",
                       std::to_string(sectionStart), "--offset", std::to_string(offset), "--result",
                       results[i]}),
                  kCliOk)
            << m_err.str();
        tables[i] = ReadTable(out / "pitch.csv");
        ASSERT_EQ(tables[i].size(), static_cast<std::size_t>(k));

        // This overwrites the curves in work, so the table of this kind is compared before the
        // next pass.
        ASSERT_EQ(ExtractPitchCurves(work, kRate, i == 0 ? kStandardShown : kRecoveryShown), 0);
        int pitched = 0;
        for (int s = 0; s < k; ++s) {
            const std::vector<double>& row = tables[i][s];
            EXPECT_EQ(row[0], s);
            // The time is the middle of the slice, counted from the start of the recording: slice
            // 0 gives (20000 + 1000 + 512) / 16000 = 1.3445 s, and each further slice adds 256 /
            // 16000 = 0.016 s.
            EXPECT_EQ(row[1], (sectionStart + offset + s * hop + f / 2.0) / kRate) << s;
            // Exact equality requires the table to print enough digits for a double to survive the
            // trip through text.
            EXPECT_EQ(row[2], work.m_pitchHz[s]) << s;
            EXPECT_EQ(row[3], work.m_pitchLevel[s]) << s;
            EXPECT_EQ(row[4], work.m_slicePower[s]) << s;
            EXPECT_EQ(row[5], work.m_harmonicPower[s]) << s;
            pitched += row[2] > 0.0;
        }
        // Guards against a comparison that passes merely because no slice has a pitch.
        EXPECT_GT(pitched, 0);
    }
    // The shown result changes the harmonic power only.
    bool harmonicsDiffer = false;
    for (int s = 0; s < k; ++s) {
        for (int c = 0; c < 5; ++c) EXPECT_EQ(tables[0][s][c], tables[1][s][c]) << s << " " << c;
        // One differing slice is enough, since the two rules may agree on others.
        harmonicsDiffer = harmonicsDiffer || tables[0][s][5] != tables[1][s][5];
    }
    EXPECT_TRUE(harmonicsDiffer);
}

TEST_F(PitchCliTest, defaultsToTheRecoveryResult)
{
    const fs::path plain = m_dir / "plain", recovery = m_dir / "recovery";
    ASSERT_EQ(Run({"pitch", m_wav, "--out", plain.string(), "--repeat", "12"}), kCliOk) << m_err.str();
    ASSERT_EQ(Run({"pitch", m_wav, "--out", recovery.string(), "--repeat", "12", "--result", "recovery"}),
              kCliOk);
    // Compares the parsed numbers of both runs exactly, row by row.
    EXPECT_EQ(ReadTable(plain / "pitch.csv"), ReadTable(recovery / "pitch.csv"));
}

TEST_F(PitchCliTest, reportsErrorsAsOneLine)
{
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::string out = (m_dir / "out").string();
    // The temporary stream closes at the end of this statement, leaving a regular file where the
    // last row asks for a folder.
    std::ofstream(m_dir / "file") << "not a folder";
    const Row rows[] = {
        {{"pitch", m_wav, "--out", out, "--result", "loud"}, kCliUsage, "--result must be standard or recovery"},
        {{"pitch", m_wav, "--out", out, "--result"}, kCliUsage, "--result needs a value"},
        {{"pitch", m_wav}, kCliUsage, "pitch needs --out DIR"},
        {{"pitch", m_wav, "--out", out, "--fft", "3000"}, kCliUsage, "--fft must be"},
        {{"pitch", m_wav, "--out", out, "--loud"}, kCliUsage, "unknown option '--loud' for pitch"},
        {{"pitch", (m_dir / "missing.wav").string(), "--out", out}, kCliFailed, "cannot read"},
        {{"pitch", m_wav, "--out", (m_dir / "file").string(), "--repeat", "12"}, kCliFailed,
         "cannot create the output folder"},
    };
    for (const Row& row : rows) {
        // Mistakes in the command line return kCliUsage; failures met while carrying out a valid
        // command return kCliFailed.
        EXPECT_EQ(Run(row.args), row.status) << row.says;
        const std::string err = m_err.str();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // rfind with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(err.rfind("larkspan-cli: ", 0), 0u) << err;
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
    }
    // The unreadable input also names this folder, so the output folder may not be created before
    // the recording has been read.
    EXPECT_FALSE(fs::exists(out)) << "no folder for a failed command";
    EXPECT_EQ(Run({"--help"}), kCliOk);
    for (const char* word : {"pitch FILE.wav", "--result", "pitch.csv"})
        EXPECT_NE(m_out.str().find(word), std::string::npos) << word;
}

}  // namespace
