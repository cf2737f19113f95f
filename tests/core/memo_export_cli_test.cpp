// larkspan-cli with transcripts and exports: "memos FILE.trn" prints the
// imported memos and saves them, "export" writes the program's export and
// answers with the exit statuses of the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cli/CliCommands.h"
#include "memo/MemoFile.h"
#include "memo/Transcript.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// 7919 is odd, so the values run through all 65536 16-bit numbers before one repeats, and an
// excerpt read a few samples off cannot match. Sample 0 is -32768, sample 1 is -24849. The product
// stays within int up to i = 271181.
int16_t SampleAt(int i) { return static_cast<int16_t>((i * 7919) % 65536 - 32768); }

class TranscriptAndExportCommands : public ::testing::Test {
protected:
    static constexpr int kRate = 16000;
    static constexpr int kLength = 5 * kRate;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("larkspan_exportcli_") + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // talk.wav: 5 s at 16000 Hz, a distinct value at every sample.
        std::vector<int16_t> samples(kLength);
        for (int i = 0; i < kLength; ++i)
            samples[i] = SampleAt(i);
        const auto header = MakeWavHeader(kRate, 16, kLength);
        // Closed when SetUp returns, so the file is complete before the test body runs.
        std::ofstream out(Path("talk.wav"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out.write(reinterpret_cast<const char*>(samples.data()), kLength * 2);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    int Run(const std::vector<std::string>& args)
    {
        m_out.str("");
        m_err.str("");
        return RunCli(args, m_out, m_err);
    }
    static std::string Excerpt(int first, int n)
    {
        std::string bytes;
        for (int i = first; i < first + n; ++i) {
            // Through uint16_t the shift brings in no sign bits: -32768 becomes 0x8000 and the
            // bytes 00 80, low byte first as WAV stores them.
            const auto v = static_cast<uint16_t>(SampleAt(i));
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>(v >> 8);
        }
        return bytes;
    }

    fs::path m_dir;
    std::ostringstream m_out, m_err;
};

// Two labels: at 16000 Hz the transform is 2048 with interval 256; the
// first label of 1 s gets (16000 - 2048 - 1) / 256 = 54 repetitions, the
// second of 0.1 s is expanded to 10.
const char* const kTranscript = "% talk\n1 0.5-1.5 A\nhello there\nsecond line\n2 3.0-3.1 B\nbye";

// The second overview mark's xRatio of 0.6, checked below, is the label's start of 3.0 s over the
// 5 s of the recording.
TEST_F(TranscriptAndExportCommands, memosPrintsAndSavesTheImportedTranscript)
{
    std::ofstream(Path("talk.trn"), std::ios::binary) << kTranscript;
    ASSERT_EQ(Run({"memos", Path("talk.trn"), "--save", Path("out.lkp")}), kCliOk) << m_err.str();
    const std::string json = m_out.str();
    // The second label lasts 0.1 s, 1600 samples, less than one transform of 2048, which is why
    // its range is expanded and the log says so.
    EXPECT_NE(json.find("\"log\": [\"expand range size.\", \"" + Path("talk.trn") + " : trn file read.\"]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"memoSectionLength\": 0,"), std::string::npos);
    EXPECT_NE(json.find("\"text\": \"hello there A\""), std::string::npos);
    // The label's second line becomes a title record of its own, while its first line is joined
    // with the label's A.
    EXPECT_NE(json.find("{\"index\": 1, \"text\": \"second line\", \"priority\": \"\", \"sectionLength\": 0, "
                        "\"sectionStart\": 0, \"frameOffset\": 0, \"freq\": 5310, \"xRatio\": 0.01, \"yRatio\": 0.11}"),
              std::string::npos);
    EXPECT_NE(json.find("\"text\": \"bye B\""), std::string::npos);
    // The second memo's overview mark a quarter down a 100-pixel overview.
    EXPECT_NE(json.find("\"text\": \"▲\", \"priority\": \"\", \"sectionLength\": 0, \"sectionStart\": 0, "
                        "\"frameOffset\": 0, \"freq\": 0, \"xRatio\": 0.6, \"yRatio\": 0.25}"),
              std::string::npos);
    EXPECT_NE(json.find("\"saveLog\": [\"" + Path("out.lkp") + " メモ を保存しました。\"]"), std::string::npos);

    // The saved file holds what the import made.
    CWavPara wave;
    ASSERT_EQ(wave.ReadWave(Path("talk.wav")), 0);
    // The import is repeated directly, with the same overview height of 100, and its title and
    // parameter records must equal the ones read back from the saved file.
    const auto imported = memo::ReadTranscriptFor(Path("talk.wav"), memo::RecordingOf(wave), 100);
    const auto saved = memo::ReadMemoFileAt(Path("out.lkp"));
    ASSERT_TRUE(saved.read);
    EXPECT_EQ(saved.content.store.m_termLists, imported.store.m_termLists);
    EXPECT_EQ(saved.content.store.m_paramMemos, imported.store.m_paramMemos);
}

TEST_F(TranscriptAndExportCommands, memosOfATranscriptThatStopsOrIsMissingFails)
{
    std::ofstream(Path("talk.trn"), std::ios::binary) << "1 0-1 a\ntitle\n2 4.5-5.0 late\n";
    EXPECT_EQ(Run({"memos", Path("talk.trn")}), kCliFailed);
    EXPECT_NE(m_out.str().find("\"something wrong line : 2 4.5-5.0 late\", \"quit to read " + Path("talk.trn")),
              std::string::npos)
        << m_out.str();
    // The memo finished before the bad line is still printed, although the command fails.
    EXPECT_NE(m_out.str().find("\"text\": \"title a\""), std::string::npos);

    EXPECT_EQ(Run({"memos", Path("none.trn")}), kCliFailed);
    EXPECT_NE(m_out.str().find("\"log\": [\"ファイルの読み込みに失敗しました。\"]"), std::string::npos) << m_out.str();
}

TEST_F(TranscriptAndExportCommands, exportOfATranscriptWritesTheRecordingAtEachLabel)
{
    std::ofstream(Path("talk.trn"), std::ios::binary) << kTranscript;
    // Both imported memos pass even the strictest limit, 0; the import leaves their priority text
    // empty.
    ASSERT_EQ(Run({"export", Path("talk.trn"), "--filter", "0"}), kCliOk) << m_err.str();
    const std::string path = Path("talk-ExportFromMemo.wav");
    EXPECT_EQ(m_out.str(), path + " exported\n");
    // Sizes 2048 + 53 * 256 = 15616 from 8000 and 2048 + 9 * 256 = 4352
    // from 48000.
    const auto header = MakeWavHeader(kRate, 16, 15616 + 4352);
    // The starts are the label times at 16000 Hz: 0.5 s is sample 8000 and 3.0 s is 48000. 54
    // repetitions span 53 intervals, hence the 53 above.
    EXPECT_EQ(Slurp(path), std::string(header.begin(), header.end()) + Excerpt(8000, 15616) + Excerpt(48000, 4352));

    ASSERT_EQ(Run({"export", Path("talk.trn"), "--filter", "2", "--blank"}), kCliOk);
    EXPECT_EQ(m_out.str(), Path("talk-ExportFromMemo-wb.wav") + " exported\n");
    // 44 header bytes, then 2 bytes a sample, doubled by the silence after each excerpt: 44 + 4 *
    // 19968 = 79916.
    EXPECT_EQ(fs::file_size(Path("talk-ExportFromMemo-wb.wav")), 44u + 4u * (15616 + 4352));
}

TEST_F(TranscriptAndExportCommands, exportOfAMemoFileFollowsTheFilter)
{
    CMemoStore store;
    auto add = [&store](int32_t s, int32_t f, int priority) {
        CArchMemo param, overview, title;
        // 2048 + 2 * 256 = 2560 samples for each memo added here.
        param.m_memoText = "[SsftSize]=2048 [Interval]=256 [RepeatTimes]=3 ";
        param.m_sectionLength = 441000;
        param.m_sectionStart = s;
        param.m_frameOffset = f;
        overview.SetPriority(priority);
        title.m_memoText = "t";
        store.AppendMemo(param, overview, {title});
    };
    add(0, 1000, 1);
    add(0, 30000, 2);
    add(0, 79000, 0);  // 2560 samples asked, 1000 left in the recording
    ASSERT_TRUE(memo::SaveMemoFile(store, Path("talk.lkp"), Path("talk-0.lkp")).saved);

    // A limit of 1 passes priorities 0 and 1 and drops the 2. The excerpts keep the order of the
    // store, not that of the priorities.
    ASSERT_EQ(Run({"export", Path("talk.lkp"), "--filter", "1", "--out", Path("mine.wav")}), kCliOk) << m_err.str();
    EXPECT_EQ(m_out.str(), Path("mine.wav") + " exported\n");
    const auto header = MakeWavHeader(kRate, 16, 2560 + 1000);
    EXPECT_EQ(Slurp(Path("mine.wav")), std::string(header.begin(), header.end()) + Excerpt(1000, 2560) +
                                           Excerpt(79000, 1000));
    EXPECT_FALSE(fs::exists(Path("talk-ExportFromMemo.wav")));

    // Opening the recording reads its memo file too.
    ASSERT_EQ(Run({"export", Path("talk.wav"), "--filter", "2"}), kCliOk);
    // All three memos pass: 6120 samples of 2 bytes and the header make 12284 bytes.
    EXPECT_EQ(fs::file_size(Path("talk-ExportFromMemo.wav")), 44u + 2u * (2560 + 2560 + 1000));
}

TEST_F(TranscriptAndExportCommands, exportAnswersWithTheExitStatuses)
{
    std::ofstream(Path("talk.lkp"), std::ios::binary) << "Ver. 4.0\n0\n";
    // A memo file without memos can be read, but exporting nothing counts as a failure. The reason
    // goes to the output and the summary to the error stream.
    EXPECT_EQ(Run({"export", Path("talk.lkp"), "--filter", "2"}), kCliFailed);
    EXPECT_EQ(m_out.str(), "memo not found to export\n");
    EXPECT_EQ(m_err.str(), "larkspan-cli: nothing was exported (see the lines above)\n");
    EXPECT_FALSE(fs::exists(Path("talk-ExportFromMemo.wav")));

    std::ofstream(Path("talk.trn"), std::ios::binary) << kTranscript;
    EXPECT_EQ(Run({"export", Path("talk.trn"), "--filter", "2", "--out", Path("no/such/dir.wav")}), kCliFailed);
    EXPECT_EQ(m_out.str(), "could not create wave file to export\n");
    EXPECT_EQ(Run({"export", Path("gone.trn"), "--filter", "2"}), kCliFailed);
    EXPECT_NE(m_err.str().find("cannot read the recording"), std::string::npos);

    // In order: no --filter, a value above 2, --filter without a value, no file, an unknown
    // option, and two files.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export", Path("talk.trn")},
             {"export", Path("talk.trn"), "--filter", "3"},
             {"export", Path("talk.trn"), "--filter"},
             {"export", "--filter", "1"},
             {"export", Path("talk.trn"), "--filter", "1", "--quiet"},
             {"export", Path("talk.trn"), Path("talk.lkp"), "--filter", "1"}}) {
        EXPECT_EQ(Run(args), kCliUsage) << args.size();
        EXPECT_NE(m_err.str().find("larkspan-cli: "), std::string::npos);
    }

    // The export never replaces its own recording.
    const std::string recording = Slurp(Path("talk.wav"));
    EXPECT_EQ(Run({"export", Path("talk.trn"), "--filter", "2", "--out", Path("talk.wav")}), kCliUsage);
    EXPECT_NE(m_err.str().find("--out names the recording itself"), std::string::npos) << m_err.str();
    EXPECT_TRUE(m_out.str().empty());
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two strings of 160044 bytes.
    EXPECT_TRUE(Slurp(Path("talk.wav")) == recording);
}

}  // namespace
