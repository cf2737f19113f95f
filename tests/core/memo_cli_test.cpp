// larkspan-cli memos: the JSON of what a read loads, the exit statuses and
// --save through the program's save code.
#include <algorithm>
#include <gtest/gtest.h>

#include "../support/ShiftJis.h"


#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cli/CliCommands.h"
#include "memo/MemoFile.h"

namespace {

namespace fs = std::filesystem;

// Runs larkspan-cli's memos command inside the test process through RunCli and checks the exit
// status, the exact JSON and messages on the two streams, and the bytes of the files it saves. A
// test writes a memo file into its own temporary directory, calls Run with a command line, then
// looks at m_out and m_err or slurps the saved file. Several inputs are made from kOneMemo by
// cutting or replacing a piece of it. Run clears both streams first, so output needed later has to
// be copied before the next call.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One memo whose title has two lines and whose priority text is raw.
const char* const kOneMemo =
    "Ver. 4.0\n1\n"
    "param &#xD;text\n\n441000\n882000\n340\n0\n0.000000\n0.000000\n"
    "▲\n1\n0\n0\n0\n0\n0.567891\n0.250000\n"
    "2\n"
    "first line&#xD;second \"line\"\n\n0\n0\n0\n6000\n0.5\n0.25\n"
    "item\n\n0\n0\n0\n1500\n0.125000\n0.812500\n";

class MemosCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name makes the directory its own, so tests of this fixture can run in
        // parallel processes without meeting each other's files.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("larkspan_memocli_") + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    int Run(const std::vector<std::string>& args)
    {
        // Without the reset the whole-output comparisons would also see the text of the previous
        // Run.
        m_out.str("");
        m_err.str("");
        return RunCli(args, m_out, m_err);
    }
    fs::path m_dir;
    std::ostringstream m_out, m_err;
};

TEST_F(MemosCommand, printsTheMemosOfTheFileBesideARecording)
{
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before Run reads the file.
    std::ofstream(Path("talk.lkp"), std::ios::binary) << kOneMemo;
    // No talk.wav is written in this test: the memo file is found from the recording's name alone.
    ASSERT_EQ(Run({"memos", Path("talk.wav")}), kCliOk) << m_err.str();
    // The stored &#xD; comes out as a newline, escaped in the JSON like the quotes, and the
    // priority stays a string, "1" or empty.
    EXPECT_EQ(m_out.str(),
              "{\n"
              "  \"log\": [\"" + Path("talk.lkp") + " : メモ を読み込みました。\"],\n"
              "  \"memoSectionLength\": 441000,\n"
              "  \"memos\": [\n"
              "    {\"id\": 0,\n"
              "     \"param\": {\"index\": 0, \"text\": \"param \\ntext\", \"priority\": \"\", \"sectionLength\": 441000, "
              "\"sectionStart\": 882000, \"frameOffset\": 340, \"freq\": 0, \"xRatio\": 0, \"yRatio\": 0},\n"
              "     \"overview\": {\"index\": 0, \"text\": \"▲\", \"priority\": \"1\", \"sectionLength\": 0, "
              "\"sectionStart\": 0, \"frameOffset\": 0, \"freq\": 0, \"xRatio\": 0.567891, \"yRatio\": 0.25},\n"
              "     \"terms\": [\n"
              "       {\"index\": 0, \"text\": \"first line\\nsecond \\\"line\\\"\", \"priority\": \"\", \"sectionLength\": 0, "
              "\"sectionStart\": 0, \"frameOffset\": 0, \"freq\": 6000, \"xRatio\": 0.5, \"yRatio\": 0.25},\n"
              "       {\"index\": 1, \"text\": \"item\", \"priority\": \"\", \"sectionLength\": 0, "
              "\"sectionStart\": 0, \"frameOffset\": 0, \"freq\": 1500, \"xRatio\": 0.125, \"yRatio\": 0.8125}]}\n"
              "  ]\n"
              "}\n");
}

// --save writes what was read through the program's save code; reading the
// saved file gives the same memos.
TEST_F(MemosCommand, saveWritesTheMemosBackAsTheProgramDoes)
{
    std::ofstream(Path("talk.lkp"), std::ios::binary) << kOneMemo;
    ASSERT_EQ(Run({"memos", Path("talk.lkp"), "--save", Path("copy.lkp")}), kCliOk) << m_err.str();
    EXPECT_NE(m_out.str().find("\"saveLog\": [\"" + Path("copy.lkp") + " メモ を保存しました。\"]"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("copy-0.lkp")));
    const std::string first = m_out.str();

    ASSERT_EQ(Run({"memos", Path("copy.lkp")}), kCliOk);
    const std::string second = m_out.str();
    // The same memos; only the file named in the log differs.
    auto memos = [](const std::string& json) { return json.substr(json.find("\"memoSectionLength\"")); };
    // With --save the object has a saveLog member after the memos. Cutting the first output there
    // and closing it again with a newline and a brace gives what a plain read prints.
    EXPECT_EQ(memos(second), memos(first).substr(0, memos(first).find(",\n  \"saveLog\"")) + "\n}\n");
    // Saving the saved file changes nothing.
    ASSERT_EQ(Run({"memos", Path("copy.lkp"), "--save", Path("again.lkp")}), kCliOk);
    EXPECT_EQ(Slurp(Path("again.lkp")), Slurp(Path("copy.lkp")));

    // A save never replaces the recording the memos belong to.
    std::ofstream(Path("talk.wav"), std::ios::binary) << "the recording";
    // The memo file talk.lkp belongs to talk.wav by name, so this target is refused as a usage
    // error, with no JSON printed.
    EXPECT_EQ(Run({"memos", Path("talk.lkp"), "--save", Path("talk.wav")}), kCliUsage);
    EXPECT_NE(m_err.str().find("--save names the recording itself"), std::string::npos) << m_err.str();
    EXPECT_TRUE(m_out.str().empty());
    EXPECT_EQ(Slurp(Path("talk.wav")), "the recording");
}

TEST_F(MemosCommand, emptyStoreRoundTrips)
{
    // The input has CR LF line ends and the expected save has LF alone, so the save is not a mere
    // copy of the bytes read.
    std::ofstream(Path("empty.lkp"), std::ios::binary) << "Ver. 4.0\r\n0\r\n";
    ASSERT_EQ(Run({"memos", Path("empty.lkp"), "--save", Path("out.lkp")}), kCliOk);
    EXPECT_NE(m_out.str().find("\"memos\": []"), std::string::npos);
    EXPECT_EQ(Slurp(Path("out.lkp")), "Ver. 4.0\n0\n");
}

// A file that ends early or announces absurd counts: the memos read up to
// the fault are printed and saved (a way to mend the file), and the command
// fails.
TEST_F(MemosCommand, malformedFilePrintsWhatWasLoadedAndFails)
{
    // find returns the first match, which decides what a case damages: the first "\n1\n" is the
    // memo count after the version line, not the overview's priority 1 further down, and the first
    // "\n2\n" is the count of title records.
    const std::string text = kOneMemo;
    const struct {
        const char* name;
        std::string bytes;
        // The last case keeps 6 bytes from the start of "item": its 4 letters and two line ends.
        // That record has its text and empty priority but no numbers, so only the one before it
        // counts.
        std::size_t terms;  // of the one memo loaded
    } cases[] = {
        {"second memo missing", std::string(text).replace(text.find("\n1\n"), 3, "\n2\n"), 2},
        {"absurd memo count", std::string(text).replace(text.find("\n1\n"), 3, "\n2147483647\n"), 2},
        {"absurd record count", std::string(text).replace(text.find("\n2\n"), 3, "\n999999999\n"), 2},
        {"ends inside the item", text.substr(0, text.find("item") + 6), 1},
    };
    for (const auto& c : cases) {
        std::ofstream(Path("cut.lkp"), std::ios::binary) << c.bytes;
        // The failure status does not stop the save: mended.lkp is written although the command
        // answers kCliFailed.
        ASSERT_EQ(Run({"memos", Path("cut.lkp"), "--save", Path("mended.lkp")}), kCliFailed) << c.name;
        EXPECT_NE(m_out.str().find("\"log\": [\"メモ の内容が不正です。\"]"), std::string::npos) << c.name;
        EXPECT_EQ(m_out.str().find("\"id\": 1"), std::string::npos) << c.name;
        const CMemoStore mended = memo::ReadMemoFileAt(Path("mended.lkp")).content.store;
        ASSERT_EQ(mended.Count(), 1) << c.name;
        EXPECT_EQ(mended.m_termLists[0].size(), c.terms) << c.name;
    }
}

// A file made where the format was born (Shift-JIS, CR LF) prints the memos
// of its UTF-8 twin, and its save is that twin.
TEST_F(MemosCommand, shiftJisFileGivesTheMemosOfItsUtf8Twin)
{
    std::string utf8 = kOneMemo;
    utf8.replace(utf8.find("item"), 4, "母音の変化");
    std::ofstream(Path("utf8.lkp"), std::ios::binary) << utf8;
    const std::string sjis = WithCrLf(ToCp932(utf8));
    std::ofstream(Path("sjis.lkp"), std::ios::binary) << sjis;

    // The log in front names the file read, which differs between the twins, so the comparison
    // starts after it; the saveLog is cut off below for the same reason.
    auto memos = [](const std::string& json) { return json.substr(json.find("\"memoSectionLength\"")); };
    ASSERT_EQ(Run({"memos", Path("utf8.lkp"), "--save", Path("a.lkp")}), kCliOk);
    const std::string fromUtf8 = memos(m_out.str());
    ASSERT_EQ(Run({"memos", Path("sjis.lkp"), "--save", Path("b.lkp")}), kCliOk);
    EXPECT_EQ(memos(m_out.str()).substr(0, memos(m_out.str()).find("saveLog")),
              fromUtf8.substr(0, fromUtf8.find("saveLog")));
    EXPECT_NE(m_out.str().find("母音の変化"), std::string::npos);
    EXPECT_EQ(Slurp(Path("b.lkp")), Slurp(Path("a.lkp")));
}

TEST_F(MemosCommand, missingFileFailsWithItsLogLine)
{
    EXPECT_EQ(Run({"memos", Path("none.wav")}), kCliFailed);
    // A failed read still prints a complete JSON object, with the reason in its log and an empty
    // memo list.
    EXPECT_EQ(m_out.str(), "{\n  \"log\": [\"メモ を読めません。\"],\n  \"memoSectionLength\": 0,\n  \"memos\": []\n}\n");
    EXPECT_EQ(m_err.str(), "larkspan-cli: the memos of " + Path("none.wav") + " could not be read (see \"log\")\n");
    EXPECT_EQ(Run({"memos", Path("none.lkp"), "--save", Path("out.lkp")}), kCliFailed);
    EXPECT_FALSE(fs::exists(Path("out.lkp")));
    // A single line end means that the save that did not happen adds no message to the one about
    // the read.
    const std::string err = m_err.str();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(MemosCommand, wrongCommandLinesAreUsageErrors)
{
    // In order: no file, two files, --save without its value, an unknown option, and --save given
    // twice.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"memos"}, {"memos", "a.lkp", "b.lkp"}, {"memos", "a.lkp", "--save"},
          {"memos", "a.lkp", "--out", "x"}, {"memos", "a.lkp", "--save", "x", "--save", "y"}}) {
        EXPECT_EQ(Run(args), kCliUsage) << args.size();
        EXPECT_FALSE(m_err.str().empty());
        EXPECT_TRUE(m_out.str().empty());
    }
    ASSERT_EQ(Run({"--help"}), kCliOk);
    EXPECT_NE(m_out.str().find("memos FILE [--save OUT.lkp]"), std::string::npos);
}

}  // namespace
