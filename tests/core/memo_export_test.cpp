// Memo export: excerpt sizes from parameter texts, the file names, the
// written WAV (header, the recording's samples at each memo's place, the
// priority filter, silence), excerpts past their section, and exports that
// fail without leaving a partial file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memo/MemoExport.h"
#include "memo/MemoMessages.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;

// Checks the memo export below the command line: ExcerptSizeOf, ExportPathFor and PlanExport on
// their own, and ExportMemos on a recording in a temporary directory. In the fixture, Load writes
// talk.wav and reads it into m_wave, AddMemo fills m_store, and Export joins the two, so Load has
// to come before Export. The exported file is compared whole against Header and Excerpt, which
// rebuild the bytes from SampleAt. Failures are staged by replacing single calls in memo::FileOps,
// and counting directory entries shows whether a temporary file was left behind.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A distinct value for every sample position.
int16_t SampleAt(int i) { return static_cast<int16_t>((i * 7919) % 65536 - 32768); }

// A parameter text with the three values the size is made of.
std::string ParamText(int ssft, int interval, int repeat)
{
    std::ostringstream text;
    text << "[SsftSize]=" << ssft << " [SsftSec]=0.093[s] [Interval]=" << interval << " [RepeatTimes]=" << repeat
         << " [NoiseParameter]=0.0005000000 ";
    return text.str();
}

TEST(AnExcerptSize, comesFromTheThreeKeys)
{
    // The messages are compared exactly, so their spelling [Ssftsize] matters although the key in
    // the text is [SsftSize].
    const std::string ssft = "[Ssftsize]に誤りがあるようです。パラメータを戻します。";
    const std::string interval = "[Interval]に誤りがあるようです。パラメータを戻します。";
    const std::string repeat = "[RepeatTimes]に誤りがあるようです。パラメータを戻します。";
    // The size is the transform plus one interval for each repetition after the first: 20
    // repetitions give 2048 + 19 * 256 = 6912. Keys may come in another order and with blanks
    // around the number, but 40x96, 5.12 and 99999999999 are refused, and with an error the size
    // is 0.
    const struct {
        std::string text;
        int64_t size;
        std::string error;
    } cases[] = {
        {ParamText(2048, 256, 20), 2048 + 19 * 256, ""},
        {"[RepeatTimes]=10 \n[Interval]=512\t[SsftSize]= 4096  ", 4096 + 9 * 512, ""},
        {"[SsftSize]=4096 [Interval]=512 ", 0, repeat},
        {"[SsftSize]=4096 [RepeatTimes]=3 ", 0, interval},
        {"[SsftSize]=40x96 [Interval]=512 [RepeatTimes]=3", 0, ssft},
        {"[SsftSize]=4096 [Interval]=5.12 [RepeatTimes]=3", 0, interval},
        {"", 0, ssft},
        {"[SsftSize]=4096 [Interval]=512 [RepeatTimes]=99999999999", 0, repeat},
    };
    for (const auto& c : cases) {
        const memo::ExcerptSize size = memo::ExcerptSizeOf(c.text);
        EXPECT_EQ(size.size, c.size) << c.text;
        EXPECT_EQ(size.error.value_or(""), c.error) << c.text;
    }
}

TEST(AnExportPath, replacesTheLastWavExactly)
{
    EXPECT_EQ(memo::ExportPathFor("/a/talk.wav", false), "/a/talk-ExportFromMemo.wav");
    EXPECT_EQ(memo::ExportPathFor("/a/talk.wav", true), "/a/talk-ExportFromMemo-wb.wav");
    EXPECT_EQ(memo::ExportPathFor("/a/x.wav.wav", false), "/a/x.wav-ExportFromMemo.wav");
    // The extension is matched by case: .WAV gives no path, and the export then has nowhere to
    // write.
    EXPECT_EQ(memo::ExportPathFor("/a/TALK.WAV", false), std::nullopt);
}

class MemoExport : public ::testing::Test {
protected:
    static constexpr int kRate = 16000;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / (std::string("larkspan_export_") + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A mono recording of `length` samples read into m_wave with the given
    // section limit; the section is loaded at 0 as after a read.
    void Load(int length, int32_t sectionLimit = 441000)
    {
        std::vector<int16_t> samples(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i)
            samples[i] = SampleAt(i);
        const auto header = MakeWavHeader(kRate, 16, static_cast<uint32_t>(length));
        std::ofstream out(WavPath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        // Closed here because ReadWave opens the same file two lines on; samples still in the
        // stream's buffer would be missing.
        out.close();
        m_wave = std::make_unique<CWavPara>(sectionLimit);
        // ASSERT leaves only Load; the calling test goes on after a failed read.
        ASSERT_EQ(m_wave->ReadWave(WavPath()), 0);
        m_wave->LoadSection();
    }
    std::string WavPath() const { return (m_dir / "talk.wav").string(); }
    std::string ExportPath(bool blank = false) const
    {
        return (m_dir / (blank ? "talk-ExportFromMemo-wb.wav" : "talk-ExportFromMemo.wav")).string();
    }

    // A memo at section start s and frame offset f with the given priority
    // and parameter values.
    void AddMemo(int32_t s, int32_t f, int priority, int ssft = 2048, int interval = 256, int repeat = 3)
    {
        CArchMemo param, overview, title;
        param.m_memoText = ParamText(ssft, interval, repeat);
        param.m_sectionStart = s;
        param.m_frameOffset = f;
        overview.SetPriority(priority);
        title.m_memoText = "memo";
        m_store.AppendMemo(param, overview, {title});
    }
    // ops holds the system calls used for writing; a test that passes its own table can make one
    // of them fail.
    memo::ExportResult Export(int priorLimit, bool blank = false, const memo::FileOps& ops = memo::FileOps::Posix())
    {
        return memo::ExportMemos(m_store, *m_wave, WavPath(), priorLimit, blank, ops);
    }
    // The recording's samples [first, first + n) as little-endian bytes.
    static std::string Excerpt(int first, int n)
    {
        std::string bytes;
        for (int i = first; i < first + n; ++i) {
            const auto v = static_cast<uint16_t>(SampleAt(i));
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>(v >> 8);
        }
        return bytes;
    }
    static std::string Header(uint32_t samples)
    {
        const auto h = MakeWavHeader(kRate, 16, samples);
        return std::string(reinterpret_cast<const char*>(h.data()), h.size());
    }

    fs::path m_dir;
    // Null until Load has run, and Export dereferences it.
    std::unique_ptr<CWavPara> m_wave;
    CMemoStore m_store;
};

TEST_F(MemoExport, writesTheExcerptsOfTheMemosThatPassTheFilter)
{
    Load(100000, 20000);
    AddMemo(0, 100, 0);          // high: 2048 + 2 * 256 = 2560 samples from 100
    AddMemo(40000, 5000, 1);     // middle: from 45000
    AddMemo(20000, 10, 2, 512, 128, 10);  // low: 512 + 9 * 128 = 1664 from 20010
    // None of the memos has this section start, so an export that did not put it back would be
    // noticed below.
    m_wave->m_sectionStart = 60000;

    const memo::ExportResult all = Export(2);
    ASSERT_TRUE(all.written);
    EXPECT_EQ(all.path, ExportPath());
    EXPECT_EQ(all.log, std::vector<std::string>{ExportPath() + " exported"});
    // The excerpts follow the order of the store: the one from 20010 comes last although it lies
    // before 45000 in the recording.
    EXPECT_EQ(Slurp(ExportPath()), Header(2560 + 2560 + 1664) + Excerpt(100, 2560) + Excerpt(45000, 2560) +
                                       Excerpt(20010, 1664));
    // The section start is back where it was.
    EXPECT_EQ(m_wave->m_sectionStart, 60000);

    // The second export overwrites the first.
    ASSERT_TRUE(Export(1).written);
    EXPECT_EQ(Slurp(ExportPath()), Header(5120) + Excerpt(100, 2560) + Excerpt(45000, 2560));
    ASSERT_TRUE(Export(0).written);
    EXPECT_EQ(Slurp(ExportPath()), Header(2560) + Excerpt(100, 2560));
    // The two entries are talk.wav and the export; a forgotten temporary would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);  // no temporary left
}

TEST_F(MemoExport, withSilenceEachExcerptIsFollowedByAsManyZeros)
{
    Load(50000);
    AddMemo(0, 300, 0);
    AddMemo(0, 9000, 0, 4096, 512, 10);  // 4096 + 9 * 512 = 8704
    const memo::ExportResult r = Export(2, true);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.path, ExportPath(true));
    const std::string zeros1(2 * 2560, '\0'), zeros2(2 * 8704, '\0');
    const std::string bytes = Slurp(ExportPath(true));
    // The header counts the silence as samples too: 2 * 11264 = 22528.
    EXPECT_EQ(bytes, Header(2 * (2560 + 8704)) + Excerpt(300, 2560) + zeros1 + Excerpt(9000, 8704) + zeros2);
    // The data size is 4 x the sum of the sizes.
    uint32_t dataSize = 0;
    // Byte 40 of the 44-byte WAV header starts the 32-bit data size. memcpy takes it in the host's
    // byte order, so this assumes a little-endian machine, as Load does when it writes the samples
    // raw.
    std::memcpy(&dataSize, bytes.data() + 40, 4);
    EXPECT_EQ(dataSize, 4u * (2560 + 8704));
}

TEST_F(MemoExport, filterThatPassesNothingWritesTheHeaderAlone)
{
    Load(50000);
    AddMemo(0, 0, 1);
    AddMemo(0, 0, 2);
    // A filter that drops every memo is still a success, with 0 samples; an empty store is a
    // failure.
    ASSERT_TRUE(Export(0).written);
    EXPECT_EQ(Slurp(ExportPath()), Header(0));
}

TEST_F(MemoExport, excerptPastItsSectionReadsOnAndStopsAtTheRecordingsEnd)
{
    // Section limit 10000: the excerpt from 9000 runs 1560 samples past the
    // section into the recording; the one from 49000 is cut at the end.
    Load(50000, 10000);
    AddMemo(0, 9000, 0);
    AddMemo(40000, 9000, 0);
    ASSERT_TRUE(Export(2).written);
    // The header carries the 3560 samples really read, not the 5120 that the two parameter texts
    // ask for.
    EXPECT_EQ(Slurp(ExportPath()), Header(2560 + 1000) + Excerpt(9000, 2560) + Excerpt(49000, 1000));
}

TEST_F(MemoExport, emptyStoreOrBadParameterTextWritesNothing)
{
    Load(50000);
    memo::ExportResult r = Export(2);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.log, std::vector<std::string>{"memo not found to export"});

    AddMemo(0, 0, 0);
    AddMemo(0, 0, 2);
    // The limit 0 below would drop priority 2, but sizes are worked out before the filter applies,
    // so one bad text refuses the whole export.
    m_store.m_paramMemos[1].m_memoText = "[SsftSize]=4096 [Interval]=512 ";  // low, but sized all the same
    r = Export(0);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.log, std::vector<std::string>{"[RepeatTimes]に誤りがあるようです。パラメータを戻します。"});
    EXPECT_FALSE(fs::exists(ExportPath()));

    // With the text mended, only the name talk.WAV is left to stop the export.
    m_store.m_paramMemos[1].m_memoText = ParamText(2048, 256, 3);
    r = memo::ExportMemos(m_store, *m_wave, (m_dir / "talk.WAV").string(), 2, false);
    EXPECT_EQ(r.log, std::vector<std::string>{std::string(memo::kMsgNoWavExtension)});
    EXPECT_FALSE(fs::exists(ExportPath()));
}

TEST_F(MemoExport, failedWriteLeavesTheEarlierExportAndNoTemporary)
{
    Load(50000);
    AddMemo(0, 0, 0);
    ASSERT_TRUE(Export(2).written);
    const std::string first = Slurp(ExportPath());
    // A successful export would now hold a second excerpt, so finding the old bytes below proves
    // that the file was not replaced.
    AddMemo(0, 5000, 0);

    struct Case {
        const char* name;
        void (*breakIt)(memo::FileOps&);
        const char* line;
    };
    const Case cases[] = {
        {"open", [](memo::FileOps& o) { o.open = [](const char*, int, mode_t) { errno = EACCES; return -1; }; },
         "could not create wave file to export"},
        {"write",
         [](memo::FileOps& o) {
             o.write = [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; };
         },
         "could not write wave file to export"},
        {"fsync", [](memo::FileOps& o) { o.fsync = [](int) { errno = EIO; return -1; }; },
         "could not write wave file to export"},
        {"rename", [](memo::FileOps& o) { o.rename = [](const char*, const char*) { errno = EXDEV; return -1; }; },
         "could not write wave file to export"},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so that exactly one call fails.
        memo::FileOps ops = memo::FileOps::Posix();
        c.breakIt(ops);
        const memo::ExportResult r = Export(2, false, ops);
        EXPECT_FALSE(r.written) << c.name;
        // Only a failed open has its own line; write, fsync and rename share one.
        EXPECT_EQ(r.log, std::vector<std::string>{c.line}) << c.name;
        EXPECT_EQ(Slurp(ExportPath()), first) << c.name;
        // When rename fails the temporary already holds the data, and it has to be gone all the
        // same.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2) << c.name;
    }
}

TEST_F(MemoExport, memoWithoutOverviewRecordIsLeftOut)
{
    Load(50000);
    AddMemo(0, 0, 0);
    AddMemo(0, 7000, 0);
    // Two parameter memos now face one overview record. The second memo is skipped with a log
    // line, and the first is still exported.
    m_store.m_titleSubMemos.pop_back();
    const memo::ExportResult r = Export(2);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.log, (std::vector<std::string>{"メモに内部的な不整合がありました。", ExportPath() + " exported"}));
    EXPECT_EQ(Slurp(ExportPath()), Header(2560) + Excerpt(0, 2560));
}

TEST(AnExportPlan, refusesATotalBeyondTheWavHeader)
{
    // 1000 memos of a whole hour each would need more than 4 GiB.
    CMemoStore store;
    for (int i = 0; i < 1000; ++i) {
        CArchMemo param, overview, title;
        // One memo asks for 4096 + 299999 * 512 = 153603584 samples, which fits the hour of
        // 158760000 samples passed below. It is the sum, some 307 GB at 2 bytes a sample, that
        // exceeds the header's 32-bit size.
        param.m_memoText = ParamText(4096, 512, 300000);
        title.SetMemoText("title");
        store.AppendMemo(param, overview, {title});
    }
    // PlanExport gets only a store and a length, so the refusal comes before a recording or an
    // output file is touched.
    const memo::ExportPlan plan = memo::PlanExport(store, 2, false, 44100 * 3600);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.log, std::vector<std::string>{std::string(memo::kMsgExportTooLong)});
}

}  // namespace
