// Loading a recording's script: the edited file first, else the URL file,
// the question, the download, the charset conversion and the extractor,
// with every outcome in the log.  The download is a stand-in here; the
// command-line test fetches real pages from a local server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "sources/ScriptSource.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary, so a CR or a multi-byte character reaches the comparison unchanged. A file that
// cannot be opened gives an empty string, and the caller's comparison fails instead of this read.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets PATH for one test and puts the old one back.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& path)
    {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv("PATH"))
            m_old = old;
        setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// Each test gets its own folder and a base path in it, to which the companion suffixes are
// appended. m_answer and m_page steer the question and the download, while m_log, m_urls and
// m_asked record what LoadScript did through the hooks.
class ScriptSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeUniqueTempDir("larkspan_script_");
        fs::create_directories(m_dir / "bin");
        m_base = (m_dir / "talk").string();
        // The hooks capture this, so they write into the fixture of the running test and must not
        // be called after it is gone.
        m_hooks.log = [this](const std::string& line) { m_log.push_back(line); };
        m_hooks.askDownload = [this] {
            ++m_asked;
            return m_answer;
        };
        m_hooks.download = [this](const std::string& url, const std::string& path) {
            // The URL is recorded before the outcome is decided, so a failed download leaves its
            // URL here too.
            m_urls.push_back(url);
            if (!m_page)
                return false;
            // The unnamed stream is destroyed at the semicolon, which flushes and closes the file
            // before the loader is told that the download succeeded. m_page is a C string, so a
            // page ends at its first zero byte.
            std::ofstream(path, std::ios::binary) << m_page;
            return true;
        };
        // An empty program folder: nkf comes from PATH or not at all.
        m_hooks.programDir = (m_dir / "bin").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void WriteCompanion(const std::string& suffix, const std::string& bytes)
    {
        std::ofstream(m_base + suffix, std::ios::binary) << bytes;
    }
    bool Load() { return LoadScript(m_base, m_hooks, m_lines); }

    fs::path m_dir;
    std::string m_base;
    ScriptSourceHooks m_hooks;
    std::vector<std::string> m_log, m_lines, m_urls;
    bool m_answer = true;
    int m_asked = 0;
    const char* m_page = nullptr;  // what the download writes; nullptr: it fails
};

// A URL file lies beside the edited one. Had it been used, the log would hold other lines and the
// question would have been counted.
TEST_F(ScriptSource, editedScriptWinsAndItsLongLinesArriveInPieces)
{
    // A piece holds at most 4999 bytes here. The 6000 characters therefore arrive as 4999, then as
    // 1001 with the line end.
    const std::string longLine(6000, 'x');
    WriteCompanion("-EditedScript.txt", "first\r\n" + longLine + "\nlast");
    WriteCompanion("-ScriptUrl.txt", "[StdScript]=http://127.0.0.1:1/x\n");
    // Leftover text that must be gone after the load, which shows that the lines are replaced and
    // not appended to.
    m_lines = {"old"};
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_log, std::vector<std::string>{"edited script file, exist"});
    EXPECT_EQ(m_lines, (std::vector<std::string>{"first\n", longLine.substr(0, 4999), longLine.substr(4999) + "\n", "last"}));
    EXPECT_EQ(m_asked, 0);
}

TEST_F(ScriptSource, shiftJisEditedScriptIsReadAsText)
{
    // 0x93 cannot start a UTF-8 character, so these bytes are read as Shift-JIS: 93 FA is 日 and 96
    // 7B is 本.
    WriteCompanion("-EditedScript.txt", "\x93\xFA\x96\x7B\r\nabc\n");
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_lines, (std::vector<std::string>{"日本\n", "abc\n"}));
}

struct UrlFileCase {
    const char* name;
    const char* urlFile;  // nullptr: no URL file
    bool answer;
    const char* page;     // nullptr: the download fails
    std::vector<std::string> log;
};

// Joins the fixture with a parameter, so each row runs in a fresh folder with fresh hooks.
class ScriptUrlFile : public ScriptSource, public ::testing::WithParamInterface<UrlFileCase> {};

// Whatever stops the load, three things hold: the log has exactly the row's lines, the old lines
// are cleared, and no edited script is left behind, which the next load would otherwise take
// first.
TEST_P(ScriptUrlFile, logsTheOutcomeAndLoadsNothing)
{
    const UrlFileCase& c = GetParam();
    // An empty string is not a null pointer: it creates a file of zero bytes, which is a different
    // case from having no URL file.
    if (c.urlFile)
        WriteCompanion("-ScriptUrl.txt", c.urlFile);
    m_answer = c.answer;
    m_page = c.page;
    m_lines = {"old"};
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_log, c.log);
    EXPECT_TRUE(m_lines.empty());
    EXPECT_FALSE(fs::exists(m_base + "-EditedScript.txt"));
}

// Rows that should stop before the download still carry a page, so a download made by mistake
// would succeed and break the expected log. Only the first line of a URL file is searched, so a
// key on the second line counts as not found.
const UrlFileCase kUrlFiles[] = {
    {"noUrlFile", nullptr, true, "page", {"not exist, url file for script"}},
    {"emptyUrlFile", "", true, "page", {"internal error"}},
    {"unknownKey", "[Mp3]=http://h/a.mp3\n", true, "page", {"not found, url for script"}},
    {"keyOnTheSecondLineOnly", "see below\n[StdScript]=http://h/a\n", true, "page", {"not found, url for script"}},
    {"downloadRefused", "[StdScript]=http://h/a\n", false, "page", {"スクリプトをダウンロードしません"}},
    {"downloadFailed", "[VoaScript]=http://h/a\n", true, nullptr,
     {"スクリプトをダウンロードします", "スクリプトの取得ができませんでした。ネットワーク環境をご確認ください"}},
};

INSTANTIATE_TEST_SUITE_P(UrlFiles, ScriptUrlFile, ::testing::ValuesIn(kUrlFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptSource, downloadsTheUrlAfterTheFirstKeyWithoutTrailingBlanks)
{
    // The expected log has no nkf warning although this site converts its pages, so the test needs
    // a working nkf in one of these two folders.
    ScopedPath path("/usr/bin:/bin");
    WriteCompanion("-ScriptUrl.txt", "x [StdScript]=http://h/a%20b?x=1 [VoaScript]=v \t\r\n");
    m_page = "Line one\nLine two\n";
    EXPECT_TRUE(Load());
    // The URL is everything after the first key up to the trailing blanks. The second key is not a
    // separator and stays part of the URL.
    EXPECT_EQ(m_urls, std::vector<std::string>{"http://h/a%20b?x=1 [VoaScript]=v"});
    EXPECT_EQ(m_log, (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}));
    EXPECT_EQ(m_lines, (std::vector<std::string>{"Line one\n", "Line two\n"}));
    EXPECT_EQ(ReadFile(m_base + "-EditedScript.txt"), "Line one\nLine two\n");
}

TEST_F(ScriptSource, missingNkfIsReportedAndTheExtractionGoesOn)
{
    // PATH names the same empty folder as programDir, so neither place has an nkf to run.
    ScopedPath path((m_dir / "bin").string());
    WriteCompanion("-ScriptUrl.txt", "[Std2Script]=http://h/a\n");
    m_page = "a<br>b\n";
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_log, (std::vector<std::string>{"スクリプトをダウンロードします",
                                               "文字コード変換のためのnkfがない可能性があります",
                                               "文字コードの変換を行わない場合、スクリプトの取り出しに失敗する可能性があります",
                                               "スクリプトをダウンロードしました"}));
    // The tag becomes a line end and Std2 adds one more after the page line, so "a<br>b\n" turns
    // into "a\nb\n\n" and reads back as three lines.
    EXPECT_EQ(m_lines, (std::vector<std::string>{"a\n", "b\n", "\n"}));
}

TEST_F(ScriptSource, nkfFailingIsReportedLikeAMissingOne)
{
    // A stand-in nkf in the program's folder that always fails.
    const fs::path fake = m_dir / "bin" / "nkf";
    // The stream has to be closed before the script is run, which the end of this statement does.
    std::ofstream(fake) << "#!/bin/sh\nexit 3\n";
    // A newly written file has no execute permission, and without it the script could not start
    // and its exit status would not be tested.
    fs::permissions(fake, fs::perms::owner_all);
    WriteCompanion("-ScriptUrl.txt", "[StdScript]=http://h/a\n");
    m_page = "text\n";
    EXPECT_TRUE(Load());
    // Four lines are the start, the two warnings and the success. This is an ASSERT because the
    // next check indexes into the log.
    ASSERT_EQ(m_log.size(), 4u);
    EXPECT_EQ(m_log[1], "文字コード変換のためのnkfがない可能性があります");
}

// An empty programDir means the folder is unknown, which differs from a known folder without nkf:
// that case only warns and goes on.
TEST_F(ScriptSource, unknownProgramFolderStopsAConvertingSiteOnly)
{
    m_hooks.programDir.clear();
    WriteCompanion("-ScriptUrl.txt", "[StdScript]=http://h/a\n");
    m_page = "text\n";
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_log, (std::vector<std::string>{"スクリプトをダウンロードします", "internal error"}));

    // weekly-st-online pages are not converted: no program folder needed.
    m_log.clear();
    // Opening the file again truncates it, so the old key is gone and the second load sees only
    // this one.
    WriteCompanion("-ScriptUrl.txt", "[StScript]=http://h/a\n");
    m_page = "<p class=\"PrinterFriendlyP\">body<h4>\n";
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_lines, std::vector<std::string>{"body<h4>\n"});
}

// The real nkf: a page that is valid UTF-8 keeps every character; a page in
// a legacy encoding becomes Shift-JIS for the extractor (so the 0x92
// apostrophe survives), and the script file written is UTF-8 in both cases.
TEST_F(ScriptSource, charsetConversionKeepsTheTextAndWritesUtf8)
{
    // As above, the real nkf must be found here.
    ScopedPath path("/usr/bin:/bin");
    WriteCompanion("-ScriptUrl.txt", "[Std2Script]=http://h/a\n");
    m_page = "caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\n";
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_lines, (std::vector<std::string>{"café — 日本\n", "\n"}));

    // Without this removal the second load would take the edited script of the first and never
    // download the new page.
    fs::remove(m_base + "-EditedScript.txt");
    m_lines.clear();
    m_log.clear();
    WriteCompanion("-ScriptUrl.txt", "[EslScript]=http://h/b\n");
    // 0x92 followed by the letter s is also a valid Shift-JIS pair, so the extractor has to
    // replace the apostrophe before the text is turned into UTF-8.
    m_page = "podcast_table_home\nIt\x92s \x93\xFA\x96\x7B<br>\nScript by X\n";
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_log.back(), "スクリプトをダウンロードしました");
    EXPECT_EQ(m_lines, (std::vector<std::string>{"It's 日本\n", "Script by X"}));
    EXPECT_EQ(ReadFile(m_base + "-EditedScript.txt"), "It's 日本\nScript by X");
}

}  // namespace
