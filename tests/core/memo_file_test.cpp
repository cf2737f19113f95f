// Memo files: the exact text the writer makes, reading it back, the names
// beside a recording, the encodings and line ends read, files that end early
// or announce absurd counts, and saves that fail at every step without
// touching the memo file.
#include <gtest/gtest.h>

#include "../support/ShiftJis.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memo/MemoFile.h"
#include "memo/MemoMessages.h"

// Readable failures when records differ.
static void PrintTo(const CArchMemo& r, std::ostream* out)
{
    *out << "{\"" << r.m_memoText << "\" p\"" << r.m_priority << "\" id " << r.m_id << " index " << r.m_index
         << " freq " << r.m_freq << " S " << r.m_sectionStart << " f " << r.m_frameOffset << " L "
         << r.m_sectionLength << " x " << r.m_xRatio << " y " << r.m_yRatio << "}";
}

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so a comparison with
// expected text fails instead of throwing.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// before the caller goes on. Existing content is replaced. Binary mode keeps CR LF and Shift-JIS
// bytes exactly as given.
void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test works in its own directory, named after the test, so files left by one cannot be found
// by another. Tests added here need distinct names for this to hold.
class MemoFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("larkspan_memo_") + info->name());
        // A run that died before TearDown leaves its directory behind. Old files would change
        // which memo file a read chooses, so the directory starts empty.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // Removal needs owner access to the directory, so it is granted again in case a test has
        // taken it away.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Two memos: a two-line title with an item, and a middle-priority one.
    static CMemoStore TwoMemos()
    {
        CMemoStore store;
        CMemoStore::NewMemo first;
        first.title = "line one\nline two";
        first.titleX = 0.5f;
        first.titleY = 0.25f;
        first.titleFreq = 6000;
        first.overviewX = 0.1f;
        // The blank before and after the line break is part of the text and has to survive the
        // round trip.
        first.paramText = "[SsftSize]=4096 \n[Interval]=512 ";
        first.sectionStart = 441000;
        first.frameOffset = 100;
        first.sectionLength = 441000;
        store.AddMemo(first);
        store.AddItem(0, "フォルマント", 0.125f, 0.75f, 2000);
        // The second memo inherits the section start, frame offset, parameter text and title place
        // of the first. Only its title, section length and overview priority differ, which lets
        // the tests tell the two apart.
        CMemoStore::NewMemo second = first;
        second.title = "second";
        second.sectionLength = 220500;
        store.AddMemo(second);
        store.m_titleSubMemos[1].SetPriority(1);
        return store;
    }

    fs::path m_dir;
};

TEST_F(MemoFileTest, emptyStoreIsTwoLinesAndReadsBackEmpty)
{
    const memo::SaveResult saved = memo::SaveMemoFile(CMemoStore(), Path("talk.lkp"), Path("talk-0.lkp"));
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.log, std::vector<std::string>{Path("talk.lkp") + " メモ を保存しました。"});
    EXPECT_EQ(Slurp(Path("talk.lkp")), "Ver. 4.0\n0\n");
    // The temporary name is gone after a successful save, so nothing stays beside the memo file.
    EXPECT_FALSE(fs::exists(Path("talk-0.lkp")));

    // Reading starts from the recording's name: talk.wav leads to talk.lkp in the same directory,
    // the file just saved.
    const memo::MemoReadResult read = memo::ReadMemoFileFor(Path("talk.wav"), 0);
    EXPECT_TRUE(read.read);
    EXPECT_TRUE(read.content.store.Empty());
    EXPECT_EQ(read.content.header, "Ver. 4.0");
    EXPECT_EQ(read.log, std::vector<std::string>{Path("talk.lkp") + " : メモ を読み込みました。"});
}

// The whole text, line by line: parameter, overview, count, term records.
TEST_F(MemoFileTest, writerMakesTheRecordBlocksLineByLine)
{
    CMemoStore store = TwoMemos();
    // Leaves only the memo with the two-line title and one item, which keeps the expected text
    // short.
    store.DeleteMemo(1);
    bool complete = false;
    const std::string text = memo::FormatMemoFile(store, complete);
    EXPECT_TRUE(complete);
    // Each record is eight lines: text, priority, section length, section start, frame offset,
    // frequency, x ratio and y ratio. An unset priority is an empty line. A line break inside a
    // text becomes &#xD;, since a real one would shift every line after it. The 2 before the title
    // counts the title as well as its one item.
    EXPECT_EQ(text,
              "Ver. 4.0\n1\n"
              // parameter record
              "[SsftSize]=4096 &#xD;[Interval]=512 \n\n441000\n441000\n100\n0\n0.000000\n0.000000\n"
              // overview record
              "▲\n\n0\n0\n0\n0\n0.100000\n0.000000\n"
              "2\n"
              // title, then the item
              "line one&#xD;line two\n\n0\n0\n0\n6000\n0.500000\n0.250000\n"
              "フォルマント\n\n0\n0\n0\n2000\n0.125000\n0.750000\n");
}

TEST_F(MemoFileTest, roundTripKeepsEveryMemberAndTheLineBreaks)
{
    const CMemoStore store = TwoMemos();
    ASSERT_TRUE(memo::SaveMemoFile(store, Path("talk.lkp"), Path("talk-0.lkp")).saved);
    const memo::MemoReadResult read = memo::ReadMemoFileFor(Path("talk.wav"), 1);
    ASSERT_TRUE(read.read);
    const CMemoStore& back = read.content.store;
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.m_termLists[0][0].m_memoText, "line one\nline two");
    // These compare whole records, so a member lost or swapped by the writer or the reader shows
    // up here. The ratios used come back exactly from six decimals.
    EXPECT_EQ(back.m_termLists, store.m_termLists);
    EXPECT_EQ(back.m_paramMemos, store.m_paramMemos);
    EXPECT_EQ(back.m_titleSubMemos, store.m_titleSubMemos);
    // The priority was set on the overview record of the second memo only, so this also shows that
    // it is not lost among the empty priority lines.
    EXPECT_EQ(back.m_titleSubMemos[1].GetPriority(), 1);
    // The last memo's section length wins.
    EXPECT_EQ(read.content.memoSectionLength, 220500);
}

TEST_F(MemoFileTest, identifiersAndIndicesAreRenumberedByPosition)
{
    CMemoStore store = TwoMemos();
    CMemoStore::NewMemo third;
    third.title = "third";
    // The later calls address this memo by its identifier 2, not by its place in the lists, so the
    // test stops here if the store gave it another one.
    ASSERT_EQ(store.AddMemo(third), 2);
    store.DeleteMemo(0);  // identifiers 1 and 2 stay
    store.AddItem(2, "a", 0, 0, 0);
    store.AddItem(2, "b", 0, 0, 0);
    store.DeleteItem(2, 1);  // indices 0, 2
    // In memory the memos now have identifiers 1 and 2, and the last one has records with indices
    // 0 and 2. The file holds neither number, so the reader can only count positions.
    ASSERT_TRUE(memo::SaveMemoFile(store, Path("t.lkp"), Path("t-0.lkp")).saved);
    const CMemoStore back = memo::ReadMemoFileAt(Path("t.lkp")).content.store;
    ASSERT_EQ(back.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.m_paramMemos[i].m_id, i);
        EXPECT_EQ(back.m_titleSubMemos[i].m_id, i);
        for (std::size_t j = 0; j < back.m_termLists[i].size(); ++j) {
            EXPECT_EQ(back.m_termLists[i][j].m_id, i);
            EXPECT_EQ(back.m_termLists[i][j].m_index, static_cast<int>(j));
        }
    }
    // Item b had index 2 before the save. With a deleted it is the second record in the file and
    // comes back at index 1.
    EXPECT_EQ(back.m_termLists[1][1].m_memoText, "b");
}

struct HeaderCase {
    const char* name;
    const char* firstLine;
    bool accepted;
};

class MemoFileHeader : public ::testing::TestWithParam<HeaderCase> {};

// The whole mark has to fit in the window. With 15 characters before it, "Ver." fills characters
// 16 to 19 and is accepted; with 16 before it, the dot is character 20 and the header is refused.
TEST_P(MemoFileHeader, needsVerWithinTheFirst19Characters)
{
    const HeaderCase& c = GetParam();
    // The count of 0 makes the rest a valid empty file, so the header alone decides both results.
    const memo::ParsedMemoFile parsed = memo::ParseMemoFile(std::string(c.firstLine) + "\n0\n");
    EXPECT_EQ(parsed.headerOk, c.accepted);
    EXPECT_EQ(parsed.complete, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MemoFileHeader,
    ::testing::Values(HeaderCase{"current", "Ver. 4.0", true}, HeaderCase{"otherNumber", "Ver. 9.9", true},
                      HeaderCase{"merelyContains", "my memos Ver.x", true},
                      HeaderCase{"atCharacter16", "123456789012345Ver.", true},
                      HeaderCase{"pastCharacter19", "1234567890123456Ver.", false},
                      HeaderCase{"lowerCase", "ver. 4.0", false}, HeaderCase{"upperCase", "VER. 4.0", false},
                      HeaderCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoFileTest, badHeaderIsMalformedAndLoadsNothing)
{
    Write(Path("talk.lkp"), "version 4\n1\n");
    const memo::MemoReadResult read = memo::ReadMemoFileFor(Path("talk.wav"), 1);
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.log, std::vector<std::string>{"メモ の内容が不正です。"});
}

// A file made where the format was born: Shift-JIS, CR LF.  Its UTF-8 LF
// twin gives the same memos.
TEST_F(MemoFileTest, shiftJisWithCrLfReadsAsItsUtf8Twin)
{
    CMemoStore store = TwoMemos();
    // Adds a line break inside a Japanese item text, so the test covers the break mark together
    // with double-byte characters.
    store.AddItem(1, "二行の\n項目です", 0.3f, 0.4f, 1500);
    bool complete = false;
    const std::string utf8 = memo::FormatMemoFile(store, complete);
    ASSERT_TRUE(complete);
    const std::string sjis = WithCrLf(ToCp932(utf8));
    // Guards the test itself: if the conversion changed nothing, both files would be equal and the
    // comparison below would prove nothing.
    ASSERT_NE(sjis, utf8);
    Write(Path("a.lkp"), utf8);
    Write(Path("b.lkp"), sjis);
    const memo::MemoReadResult a = memo::ReadMemoFileAt(Path("a.lkp"));
    const memo::MemoReadResult b = memo::ReadMemoFileAt(Path("b.lkp"));
    ASSERT_TRUE(a.read);
    ASSERT_TRUE(b.read);
    EXPECT_EQ(a.content.store.m_termLists, b.content.store.m_termLists);
    EXPECT_EQ(a.content.store.m_paramMemos, b.content.store.m_paramMemos);
    EXPECT_EQ(a.content.store.m_titleSubMemos, b.content.store.m_titleSubMemos);
    // Comparing the twins would not notice a fault common to both reads, so two texts are also
    // checked against their literal values.
    EXPECT_EQ(b.content.store.m_termLists[1][1].m_memoText, "二行の\n項目です");
    EXPECT_EQ(b.content.store.m_termLists[0][1].m_memoText, "フォルマント");
}

// The reader takes numbers after blank lines and around blanks, as a
// formatted read does, and a last line without its line end.
TEST_F(MemoFileTest, numbersMayFollowBlankLinesAndCarryBlanks)
{
    // The empty line after t is the priority, which is read as a line of its own. The blank line
    // after 5 is skipped, because a number is expected there. The numbers therefore land as length
    // 5, start 6, offset 7 and frequency 8.
    const std::string record = "t\n\n 5 \n\n6\n7\n8\n+0.5\n1e-1";
    // The three records are the parameter, the overview and the single title. The last one ends
    // right after 1e-1, which gives the final line without a line end.
    const std::string text = "Ver. 4.0\n\n1\n" + record + "\n" + record + "\n1\n" + record;
    const memo::ParsedMemoFile parsed = memo::ParseMemoFile(text);
    ASSERT_TRUE(parsed.complete);
    const CArchMemo& title = parsed.store.m_termLists[0][0];
    EXPECT_EQ(title.m_sectionLength, 5);
    EXPECT_EQ(title.m_freq, 8);
    EXPECT_FLOAT_EQ(title.m_xRatio, 0.5f);
    EXPECT_FLOAT_EQ(title.m_yRatio, 0.1f);
    EXPECT_EQ(parsed.store.m_titleSubMemos[0].m_memoText, "▲");  // whatever the file says
}

struct CutCase {
    const char* name;
    std::string text;
    int memos;           // memos loaded
    std::vector<int> terms;  // records of each term list
};

// A complete memo block as the writer makes it, with `items` items.
std::string Block(const std::string& title, int items)
{
    // The first line end closes the text that the caller puts in front, and the second is the
    // empty priority line. The section length is 1000 in every record.
    const std::string record = "\n\n1000\n0\n0\n100\n0.100000\n0.200000\n";
    // The count includes the title, so a block with no items announces 1 record.
    std::string block = "param" + record + "▲" + record + std::to_string(items + 1) + "\n" + title + record;
    for (int i = 0; i < items; ++i)
        block += "item " + std::to_string(i) + record;
    return block;
}

class MemoFileCut : public ::testing::TestWithParam<CutCase> {};

// A file that ends early, announces absurd counts or holds no number where
// one belongs loads the complete memos before the fault and says it is
// malformed; nothing is made for records the file does not hold.
TEST_P(MemoFileCut, loadsWhatIsThereAndSaysItIsMalformed)
{
    // The header is good in every case, so the fault always lies behind it. What was loaded is
    // checked as well as the flag, since a partial result is still handed out.
    const CutCase& c = GetParam();
    const memo::ParsedMemoFile parsed = memo::ParseMemoFile(c.text);
    EXPECT_TRUE(parsed.headerOk);
    EXPECT_FALSE(parsed.complete);
    ASSERT_EQ(parsed.store.Count(), c.memos);
    EXPECT_TRUE(parsed.store.Aligned());
    for (int i = 0; i < c.memos; ++i)
        EXPECT_EQ(parsed.store.m_termLists[i].size(), static_cast<std::size_t>(c.terms[i])) << "memo " << i;
}

// The three memos hold 1, 2 and 4 term records. The different sizes show exactly where a cut took
// effect.
const std::string kFull = "Ver. 4.0\n3\n" + Block("a", 0) + Block("b", 1) + Block("c", 3);

// A memo counts once its title record is complete. A cut in a later item keeps the memo with the
// items before it: "item 2" plus 8 characters ends after the empty priority line, so the third
// memo keeps its title and two items. Dropping the last 9 characters removes "0.200000" and its
// line end, with the same result. A fault in the title itself, such as a ratio of x or 1e999,
// loses the whole memo. Blocks built twice are identical, so a position found in one is valid in
// the other.
INSTANTIATE_TEST_SUITE_P(
    Files, MemoFileCut,
    ::testing::Values(
        CutCase{"noCount", "Ver. 4.0\n", 0, {}},
        CutCase{"countNotANumber", "Ver. 4.0\nmany\n", 0, {}},
        CutCase{"negativeCount", "Ver. 4.0\n-1\n", 0, {}},
        CutCase{"insideFirstParameter", kFull.substr(0, 20), 0, {}},
        CutCase{"afterSecondOverview", kFull.substr(0, kFull.find("\n2\nb\n") + 1), 1, {1}},
        CutCase{"insideThirdItem", kFull.substr(0, kFull.rfind("item 2") + 8), 3, {1, 2, 3}},
        CutCase{"lastRatioMissing", kFull.substr(0, kFull.size() - 9), 3, {1, 2, 3}},
        CutCase{"absurdMemoCount", "Ver. 4.0\n2147483647\n" + Block("a", 1), 1, {2}},
        CutCase{"countBeyond32Bits", "Ver. 4.0\n99999999999\n" + Block("a", 1), 0, {}},
        CutCase{"absurdRecordCount", "Ver. 4.0\n1\n" + Block("a", 1).replace(Block("a", 1).find("\n2\n"), 3, "\n2000000000\n"), 1, {2}},
        CutCase{"memoWithoutTitle", "Ver. 4.0\n2\n" + Block("a", 0) + Block("b", 0).replace(Block("b", 0).find("\n1\nb"), 3, "\n0\n"), 1, {1}},
        CutCase{"ratioNotANumber", "Ver. 4.0\n1\n" + Block("a", 0).replace(Block("a", 0).rfind("0.200000"), 8, "x"), 0, {}},
        CutCase{"infiniteRatio", "Ver. 4.0\n1\n" + Block("a", 0).replace(Block("a", 0).rfind("0.200000"), 8, "1e999"), 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoFileTest, malformedFileLogsItAndKeepsWhatWasRead)
{
    Write(Path("talk.lkp"), kFull.substr(0, kFull.rfind("item 2") + 8));
    const memo::MemoReadResult read = memo::ReadMemoFileFor(Path("talk.wav"), 0);
    // A false result does not mean empty content: the memos before the fault are still delivered,
    // and so is the section length of the last of them.
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.log, std::vector<std::string>{"メモ の内容が不正です。"});
    EXPECT_EQ(read.content.store.Count(), 3);
    EXPECT_EQ(read.content.memoSectionLength, 1000);
}

struct NameCase {
    const char* path;
    const char* memo;  // nullptr: no ".wav"
};

// The search covers the whole path, not just the file name, and everything from the last match on
// is dropped. This is why "/rec.wav.d/talk" gives "/rec.lkp", while "/rec/talk.wav.wav" loses only
// its final extension.
TEST(MemoFileNames, baseEndsAtTheLastWavInAnyCase)
{
    const NameCase cases[] = {
        {"/rec/talk.wav", "/rec/talk.lkp"},
        {"/rec/talk.wav.wav", "/rec/talk.wav.lkp"},
        {"/rec/TALK.WAV", "/rec/TALK.lkp"},
        {"/rec.wav.d/talk", "/rec.lkp"},
        {"/rec/talk", nullptr},
    };
    for (const NameCase& c : cases) {
        const auto names = memo::MemoFileNamesFor(c.path);
        if (!c.memo) {
            EXPECT_FALSE(names) << c.path;
            continue;
        }
        ASSERT_TRUE(names) << c.path;
        EXPECT_EQ(names->memo, c.memo);
        // Cuts the four characters of ".lkp" to get the base that all three names share.
        const std::string base = std::string(c.memo).substr(0, std::string(c.memo).size() - 4);
        EXPECT_EQ(names->old, base + ".txt");
        EXPECT_EQ(names->temp, base + "-0.lkp");
    }
}

TEST_F(MemoFileTest, originChoosesTheFile)
{
    // Only the old name exists at first, so origins 0 and 2 fall back to it while 1 and 3 find
    // nothing to read.
    Write(Path("talk.txt"), "Ver. 4.0\n0\n");
    struct Case {
        int origin;
        std::string path;  // empty: nothing read
    };
    for (const Case& c : {Case{0, Path("talk.txt")}, Case{1, ""}, Case{2, Path("talk.txt")}, Case{3, ""}}) {
        const memo::MemoReadResult read = memo::ReadMemoFileFor(Path("talk.wav"), c.origin);
        EXPECT_EQ(read.path, c.path) << "origin " << c.origin;
        EXPECT_EQ(read.read, !c.path.empty()) << "origin " << c.origin;
        if (c.path.empty()) {
            EXPECT_EQ(read.log, std::vector<std::string>{"メモ を読めません。"});
        }
    }
    // A memo file that is there wins for a WAV file; one that is a directory
    // cannot be opened, so the old memo file is read.
    fs::create_directory(Path("talk.lkp"));
    EXPECT_EQ(memo::ReadMemoFileFor(Path("talk.wav"), 0).path, Path("talk.txt"));
    // The folder has to go before a regular file can take its name.
    fs::remove(Path("talk.lkp"));
    Write(Path("talk.lkp"), "Ver. 4.0\n0\n");
    EXPECT_EQ(memo::ReadMemoFileFor(Path("talk.wav"), 0).path, Path("talk.lkp"));

    // Without ".wav" no memo name can be derived, so the log names the extension as the cause
    // instead of an unreadable file.
    const memo::MemoReadResult noWav = memo::ReadMemoFileFor(Path("talk"), 0);
    EXPECT_EQ(noWav.log, std::vector<std::string>{"wavデータの拡張子が.wavではありません。"});
}

TEST_F(MemoFileTest, pipeIsNoMemoFileAndDoesNotBlock)
{
    // A plain blocking open of a pipe for reading waits until some process opens it for writing.
    // None does here, so a reader that opened it that way would hang the test.
    ASSERT_EQ(mkfifo(Path("talk.lkp").c_str(), 0600), 0);
    const memo::MemoReadResult read = memo::ReadMemoFileAt(Path("talk.lkp"));
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.log, std::vector<std::string>{"メモ を読めません。"});
}

// --- saves that fail ---

// POSIX calls, with one of them failing: the disk fills after `room`
// bytes, or the sync, close or rename fails.
struct FailingOps {
    enum class Step { Write, Sync, Close, Rename } step;
    std::size_t room = 0;
    memo::FileOps Ops()
    {
        memo::FileOps ops = memo::FileOps::Posix();
        // A second, untouched set of calls. The lambdas copy it, so they reach the real functions
        // even though a member of the returned set has been replaced.
        const memo::FileOps posix = memo::FileOps::Posix();
        switch (step) {
        case Step::Write:
            // The lambda counts down the member of this object, so the object must outlive the
            // operations it hands out.
            ops.write = [this, posix](int fd, const void* data, std::size_t size) -> ssize_t {
                if (room == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                // Produces a short write at the limit. With room for 100 bytes, a larger first
                // write returns 100, and the next call finds no room and fails with ENOSPC. The
                // saver thus meets both a partial write and an error.
                const ssize_t n = posix.write(fd, data, std::min(size, room));
                room -= static_cast<std::size_t>(n);
                return n;
            };
            break;
        case Step::Sync: ops.fsync = [](int) { errno = EIO; return -1; }; break;
        case Step::Close:
            ops.close = [posix](int fd) {
                // The descriptor is really closed before the failure is reported, so the test does
                // not leak it.
                posix.close(fd);
                errno = EIO;
                return -1;
            };
            break;
        // The real rename is not called, so the finished temporary file keeps its name.
        case Step::Rename: ops.rename = [](const char*, const char*) { errno = EXDEV; return -1; }; break;
        }
        return ops;
    }
};

TEST_F(MemoFileTest, failedSaveLeavesTheMemoFileByteIdentical)
{
    const std::string old = "Ver. 4.0\n0\n";
    struct Case {
        const char* name;
        FailingOps::Step step;
        bool tempStays;
    };
    for (const Case& c : {Case{"disk full", FailingOps::Step::Write, false}, Case{"sync", FailingOps::Step::Sync, false},
                          Case{"close", FailingOps::Step::Close, false}, Case{"rename", FailingOps::Step::Rename, true}}) {
        // Every case starts from the same old file, so a failure in one does not carry over into
        // the next.
        Write(Path("talk.lkp"), old);
        // The room of 100 bytes matters only to the write case. It is less than the text of the
        // two memos, so the disk fills in the middle of the save.
        FailingOps failing{c.step, 100};
        const memo::SaveResult result =
            memo::SaveMemoFile(TwoMemos(), Path("talk.lkp"), Path("talk-0.lkp"), failing.Ops());
        EXPECT_FALSE(result.saved) << c.name;
        EXPECT_EQ(Slurp(Path("talk.lkp")), old) << c.name;
        std::vector<std::string> expected{"メモ を保存できません。"};
        // Only a failed rename leaves a complete file, and the second log line tells the user
        // where it is. After the earlier failures the temporary file is removed and not mentioned.
        if (c.tempStays)
            expected.push_back("save " + Path("talk-0.lkp") + " , temporary");
        EXPECT_EQ(result.log, expected) << c.name;
        EXPECT_EQ(fs::exists(Path("talk-0.lkp")), c.tempStays) << c.name;
        if (c.tempStays) {  // the memos wait complete in the temporary file
            EXPECT_EQ(memo::ReadMemoFileAt(Path("talk-0.lkp")).content.store.Count(), 2);
        }
        // Clears the file that the rename case leaves. For the other cases there is nothing to
        // remove, which is no error.
        fs::remove(Path("talk-0.lkp"));
    }
}

// A temporary name that cannot be a file (here a folder of that name) makes
// the save fail before anything is written, whoever runs it.
TEST_F(MemoFileTest, temporaryFileThatCannotBeCreatedStopsTheSave)
{
    Write(Path("talk.lkp"), "Ver. 4.0\n0\n");
    // A folder is used rather than missing permissions because root may write regardless of
    // permissions.
    fs::create_directory(Path("talk-0.lkp"));
    const memo::SaveResult result = memo::SaveMemoFile(TwoMemos(), Path("talk.lkp"), Path("talk-0.lkp"));
    EXPECT_EQ(result.log, std::vector<std::string>{"メモ を保存できません。"});
    EXPECT_EQ(Slurp(Path("talk.lkp")), "Ver. 4.0\n0\n");
    // The clean-up of a failed save must not remove something the save did not create.
    EXPECT_TRUE(fs::is_directory(Path("talk-0.lkp")));
}

TEST_F(MemoFileTest, inconsistentListsAreNotSaved)
{
    Write(Path("talk.lkp"), "Ver. 4.0\n0\n");
    CMemoStore store = TwoMemos();
    // One overview record is now left for two parameter records and two term lists. This is found
    // before the temporary file is created.
    store.m_titleSubMemos.pop_back();
    EXPECT_EQ(memo::SaveMemoFile(store, Path("talk.lkp"), Path("talk-0.lkp")).log,
              std::vector<std::string>{"メモ に内部的な不整合があり保存を中止します。"});
    EXPECT_FALSE(fs::exists(Path("talk-0.lkp")));

    // A memo without title record is left out of the temporary file, and the
    // memo file stays as it was.
    store = TwoMemos();
    // The three lists still have equal lengths here. The fault is inside the second memo, whose
    // term list lacks even the title record.
    store.m_termLists[1].clear();
    EXPECT_EQ(memo::SaveMemoFile(store, Path("talk.lkp"), Path("talk-0.lkp")).log,
              std::vector<std::string>{"メモ に内部的な不整合があり保存を中止します。"});
    EXPECT_EQ(Slurp(Path("talk.lkp")), "Ver. 4.0\n0\n");
}

TEST_F(MemoFileTest, newMemoFileKeepsThePermissionsOfTheOldOne)
{
    Write(Path("talk.lkp"), "Ver. 4.0\n0\n");
    // Owner read and write plus group read, mode 0640. A file created under the common umask 022
    // would get 0644, so the test can tell a kept mode from a default one.
    fs::permissions(Path("talk.lkp"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(memo::SaveMemoFile(TwoMemos(), Path("talk.lkp"), Path("talk-0.lkp")).saved);
    // The save puts a new file in place of the old one by renaming, so the mode does not carry
    // over by itself and has to be copied.
    EXPECT_EQ(fs::status(Path("talk.lkp")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
