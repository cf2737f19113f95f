// larkspan-cli script FILE.wav end to end: the page of each site comes from a
// server on 127.0.0.1 that the test starts and stops; the command leaves the
// same files beside the recording as the program and prints its log and
// the script lines as JSON.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "../support/LocalHttpServer.h"
#include "analysis/cli/CliCommands.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as it was written. A file that can't be opened reads as an empty
// string, the same as an empty file, so existence has to be checked separately.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads {"log": [strings], "lines": [strings]}; fails the test on anything else.
struct ScriptJson {
    std::vector<std::string> log, lines;
};

// A recursive-descent reader for this one shape: the two keys must come in this order and nothing
// but white space may follow the closing brace. It keeps a reference to the text, which must
// outlive it, and the position is never reset, so one reader serves one Read.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}
    bool Read(ScriptJson& json)
    {
        return Take('{') && Key("log") && Array(json.log) && Take(',') && Key("lines") && Array(json.lines) &&
               Take('}') && (Skip(), m_pos == m_text.size());
    }

private:
    void Skip()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    // Skips white space, then moves past the next character whether or not it matches. After a
    // mismatch the position is therefore one too far, which matters only to a caller that goes on,
    // as Array does.
    bool Take(char c)
    {
        Skip();
        return m_pos < m_text.size() && m_text[m_pos++] == c;
    }
    bool Key(const std::string& name)
    {
        std::string key;
        return String(key) && key == name && Take(':');
    }
    bool String(std::string& out)
    {
        if (!Take('"'))
            return false;
        // Bytes outside escapes are copied unchanged, so UTF-8 text passes through as it is.
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            if (c == '\\') {
                if (m_pos >= m_text.size())
                    return false;
                const char e = m_text[m_pos++];
                if (e == 'n') c = '\n';
                else if (e == 'r') c = '\r';
                else if (e == 't') c = '\t';
                else if (e == 'u') {
                    if (m_pos + 4 > m_text.size())
                        return false;
                    c = static_cast<char>(std::stoi(m_text.substr(m_pos, 4), nullptr, 16));
                    m_pos += 4;
                } else c = e;
            }
            out += c;
        }
        return Take('"');
    }
    bool Array(std::vector<std::string>& items)
    {
        if (!Take('['))
            return false;
        // An empty array needs its own way out, because the loop below expects at least one
        // string.
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == ']')
            return Take(']');
        do {
            items.emplace_back();
            if (!String(items.back()))
                return false;
        } while (Take(','));
        // The Take(',') that ended the loop also consumed the character it rejected, normally the
        // ']', so step back to let the next Take see it. If the text ended there instead, this
        // lands on the closing quote or a blank and the array is still refused.
        --m_pos;
        return Take(']');
    }
    const std::string& m_text;
    std::size_t m_pos = 0;
};

class ScriptCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeUniqueTempDir("larkspan_script_cli_");
        // Only the path is made up here; no test creates the recording itself. The files beside it
        // are named from m_base, the same path without its extension.
        m_wav = (m_dir / "ep 20100528.wav").string();
        m_base = (m_dir / "ep 20100528").string();
        // RunCli runs inside the test process, so the short time-outs go into the process's own
        // environment and TearDown has to remove them again.
        setenv("LARKSPAN_NET_CONNECT_TIMEOUT", "2", 1);
        setenv("LARKSPAN_NET_STALL_TIMEOUT", "1", 1);
    }
    void TearDown() override
    {
        unsetenv("LARKSPAN_NET_CONNECT_TIMEOUT");
        unsetenv("LARKSPAN_NET_STALL_TIMEOUT");
        fs::remove_all(m_dir);
    }

    // Runs the command in-process and keeps its error text in m_err, overwritten by each call. Any
    // status except a usage error must come with well-formed JSON, failures included; after a
    // usage error json stays untouched.
    int Run(const std::vector<std::string>& args, ScriptJson& json)
    {
        std::ostringstream out, err;
        const int status = RunCli(args, out, err);
        m_err = err.str();
        if (status != kCliUsage) {
            EXPECT_TRUE(JsonReader(out.str()).Read(json)) << out.str();
        }
        return status;
    }

    fs::path m_dir;
    std::string m_wav, m_base, m_err;
    LocalHttpServer m_server;
};

struct SitePage {
    const char* name;
    const char* key;
    std::string page;
    std::vector<std::string> lines;  // the script as read back
};

class ScriptCommandSite : public ScriptCommand, public ::testing::WithParamInterface<SitePage> {};

TEST_P(ScriptCommandSite, downloadsExtractsAndReadsBack)
{
    const SitePage& c = GetParam();
    m_server.Set("/episode?id=7", {200, c.page});
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it. The blank and the CR after the URL must not reach the server: the request
    // is counted under the exact path.
    std::ofstream(m_base + "-ScriptUrl.txt") << c.key << m_server.Url("/episode?id=7") << " \r\n";

    ScriptJson json;
    ASSERT_EQ(Run({"script", m_wav}, json), kCliOk) << m_err;
    EXPECT_EQ(json.log, (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}));
    EXPECT_EQ(json.lines, c.lines);
    EXPECT_EQ(m_server.Requests("/episode?id=7"), 1);
    EXPECT_TRUE(fs::exists(m_base + "-DownloadedScript.txt"));
    std::string script;
    // Each line carries its own newline, so plain concatenation gives the whole file; the last
    // "esl" line has none and the file ends without one.
    for (const std::string& line : c.lines)
        script += line;
    EXPECT_EQ(ReadFile(m_base + "-EditedScript.txt"), script);

    // The next run takes the edited script and fetches nothing.
    ScriptJson again;
    ASSERT_EQ(Run({"script", m_wav}, again), kCliOk);
    EXPECT_EQ(again.log, std::vector<std::string>{"edited script file, exist"});
    EXPECT_EQ(m_server.Requests("/episode?id=7"), 1);
}

// The expected lines pin down how the sites differ. In "std2" an inline tag leaves a blank and
// &mdash; becomes " - ", so "world &mdash; <em>bye</em>" reads "world  -   bye ", while "esl"
// drops <b> without a blank and turns the byte 0x92 into an apostrophe. "std" passes through
// unchanged.
const SitePage kSites[] = {
    // The recording's name carries 20100528: weekly-st-online keeps the links.
    {"weeklySt", "[StScript]=",
     "<html><body>\n<h2 class=\"PrinterFriendlyHead\">Week 21</h2>\n"
     "<p class=\"PrinterFriendlyP\">See <a href=\"/x\">this</a>.<br>Bye\n<h4>credits</h4>\nfooter\n",
     {"Week 21\n", "\n", "See <a href=\"/x\">this</a>.\n", "Bye\n", "<h4>credits</h4>\n"}},
    {"storynory", "[StorynoryScript]=",
     "<h2 class=\"PrinterFriendlyHead\">The Fox</h2>\nnav\n<div class='story'>A <span class=\"b\">fox</span> ran.<br>\n"
     "The end.<h4>\n",
     {"The Fox\n", "\n", "<div class='story'>A  fox  ran.\n", "\n", "The end.<h4>\n"}},
    {"std", "[StdScript]=", "Plain text.\nSecond line.\n", {"Plain text.\n", "Second line.\n"}},
    {"std2", "[Std2Script]=", "Hello<br>world &mdash; <em>bye</em>\n", {"Hello\n", "world  -   bye \n", "\n"}},
    {"voa", "[VoaScript]=",
     "<div class=\"sectionHeader\">Related Articles</div>\nThe news<br />today\n"
     "<div class=\"sectionHeader\">Comments</div>\nignored\n",
     {"The news\n", "today\n", "\n", "<div class=\"sectionHeader\">Comments</div>\n", "\n"}},
    {"esl", "[EslScript]=",
     "<title>ESL 1</title>\n<table class=\"podcast_table_home\">\n<tr><td>Let\x92s <b>go</b>.<br>\nNow.<br>\n"
     "Script by Jeff</td></tr>\n",
     {"<title>ESL 1</title>Let's go.\n", "Now.\n", "Script by Jeff"}},
};

INSTANTIATE_TEST_SUITE_P(Sites, ScriptCommandSite, ::testing::ValuesIn(kSites),
                         [](const auto& info) { return std::string(info.param.name); });

// The edited script must not appear after a failure, since a later run would take it as finished
// and fetch nothing.
TEST_F(ScriptCommand, failedDownloadLoadsNothing)
{
    m_server.Set("/gone", {404, "<html>missing</html>"});
    std::ofstream(m_base + "-ScriptUrl.txt") << "[StdScript]=" << m_server.Url("/gone") << "\n";
    ScriptJson json;
    EXPECT_EQ(Run({"script", m_wav}, json), kCliFailed);
    EXPECT_EQ(json.log, (std::vector<std::string>{"スクリプトをダウンロードします",
                                                  "スクリプトの取得ができませんでした。ネットワーク環境をご確認ください"}));
    EXPECT_TRUE(json.lines.empty());
    EXPECT_FALSE(fs::exists(m_base + "-EditedScript.txt"));
}

TEST_F(ScriptCommand, noScriptSourceIsExitOne)
{
    ScriptJson json;
    EXPECT_EQ(Run({"script", m_wav}, json), kCliFailed);
    EXPECT_EQ(json.log, std::vector<std::string>{"not exist, url file for script"});
    EXPECT_TRUE(json.lines.empty());
}

TEST_F(ScriptCommand, wrongCommandLinesAreUsageErrors)
{
    // The first element spells out its type because the loop deduces the list's element type from
    // it; the nested braces alone would not compile.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"script"}, {"script", "a.wav", "b.wav"}, {"script", "--out", "a.wav"}}) {
        ScriptJson json;
        EXPECT_EQ(Run(args, json), kCliUsage) << args.size();
        EXPECT_NE(m_err.find("larkspan-cli: "), std::string::npos);
    }
}

}  // namespace
