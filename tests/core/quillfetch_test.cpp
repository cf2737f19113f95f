// quillfetch against a server on 127.0.0.1 that the test starts and stops:
// what it prints, what it leaves in the file and its exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "../support/ChildRun.h"
#include "../support/LocalHttpServer.h"

namespace {

namespace fs = std::filesystem;

const std::string kAnnounce = "\nをインターネットよりダウンロードします\n";
const std::string kSuccess = "mp3音源をインターネットよりダウンロードしました\n";
const std::string kFailure = "mp3音源の取得ができませんでした。ネットワーク環境をご確認ください\n";
constexpr int kFailedStatus = 255;  // exit(-1)

// Short time-outs so that a dead server fails the run quickly.
const std::vector<std::string> kEnv = {"LARKSPAN_NET_CONNECT_TIMEOUT=2", "LARKSPAN_NET_STALL_TIMEOUT=1",
                                       "LC_ALL=C.UTF-8"};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Mp3LikeBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

class Quillfetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeUniqueTempDir("larkspan_quillfetch_");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    ChildResult Fetch(const std::vector<std::string>& args, const std::vector<std::string>& env = kEnv)
    {
        std::vector<std::string> argv = {QUILLFETCH_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunChild(argv, env);
    }

    fs::path m_dir;
    LocalHttpServer m_server;
};

TEST_F(Quillfetch, savesTheBodyAndReportsSuccess)
{
    const std::string body = Mp3LikeBytes(300000);
    m_server.Set("/talk.mp3", {200, body});
    const std::string url = m_server.Url("/talk.mp3");
    const fs::path out = m_dir / "talk.mp3";
    const ChildResult run = Fetch({url, out.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, url + kAnnounce + kSuccess);
    EXPECT_TRUE(ReadFile(out) == body);
}

TEST_F(Quillfetch, followsRedirectsToTheBody)
{
    m_server.Set("/old.mp3", {302, "", "/new.mp3"});
    m_server.Set("/new.mp3", {200, "ID3 body"});
    const fs::path out = m_dir / "r.mp3";
    const ChildResult run = Fetch({m_server.Url("/old.mp3"), out.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(out), "ID3 body");
}

// Every failure: the failure line after the announcement, never the success
// line, exit -1, and no error page saved as if it were the file.
struct FailureCase {
    const char* name;
    LocalHttpServer::Answer answer;  // served at /x.mp3 (ignored for "url" cases)
    const char* url;                 // a URL of its own; empty: the server's /x.mp3
};

class QuillfetchFailure : public Quillfetch, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QuillfetchFailure, printsTheFailureLineAndExitsNonZero)
{
    const FailureCase& c = GetParam();
    m_server.Set("/x.mp3", c.answer);
    m_server.Set("/loop", {302, "", "/loop"});
    m_server.Set("/to-file", {302, "", "file:///etc/hostname"});
    std::string url = c.url;
    if (url.empty())
        url = m_server.Url("/x.mp3");
    else if (url[0] == '/')
        url = m_server.Url(url);
    else if (url == "unreachable")
        url = "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()) + "/x.mp3";
    const fs::path out = m_dir / "x.mp3";

    const auto start = std::chrono::steady_clock::now();
    const ChildResult run = Fetch({url, out.string()});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(run.status, kFailedStatus);
    EXPECT_EQ(run.out, url + kAnnounce + kFailure);
    EXPECT_EQ(run.out.find(kSuccess), std::string::npos);
    EXPECT_EQ(ReadFile(out).find("<html>"), std::string::npos) << "error page saved";
    // The short time-outs in force end even a silent server's run (the
    // defaults would wait a minute).
    EXPECT_LT(seconds, 30.0);
}

const FailureCase kFailures[] = {
    {"notFound", {404, "<html>missing</html>"}, ""},
    {"serverError", {500, "<html>oops</html>"}, ""},
    {"silentServer", LocalHttpServer::Answer::Silent(), ""},
    {"stallsMidBody", LocalHttpServer::Answer::Stalling(std::string(5000, 'a'), 1000), ""},
    {"unreachablePort", {}, "unreachable"},
    {"redirectLoop", {}, "/loop"},
    {"redirectToAFile", {}, "/to-file"},
    {"notTheWeb", {}, "file:///etc/hostname"},
    {"ftp", {}, "ftp://127.0.0.1/x.mp3"},
};

INSTANTIATE_TEST_SUITE_P(Failures, QuillfetchFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Quillfetch, wrongArgumentCountsAreBadOptions)
{
    const std::vector<std::vector<std::string>> cases = {
        {}, {m_server.Url("/a.mp3")}, {m_server.Url("/a.mp3"), (m_dir / "a.mp3").string(), "extra"}};
    for (const auto& args : cases) {
        const ChildResult run = Fetch(args);
        EXPECT_EQ(run.status, kFailedStatus) << args.size();
        EXPECT_EQ(run.out, "bad option.\n") << args.size();
    }
    EXPECT_EQ(m_server.Requests("/a.mp3"), 0);
    EXPECT_FALSE(fs::exists(m_dir / "a.mp3"));
}

TEST_F(Quillfetch, printsAUrlWithPercentSignsAsGivenAndWritesAPathWithABlank)
{
    const std::string path = "/a%20b%2Fc.mp3?q=%41%25";
    m_server.Set(path, {200, "escaped"});
    const std::string url = m_server.Url(path);
    const fs::path out = m_dir / "my talk.mp3";
    const ChildResult run = Fetch({url, out.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, url.size() + 1), url + "\n");
    EXPECT_EQ(m_server.Requests(path), 1);
    EXPECT_EQ(ReadFile(out), "escaped");
}

TEST_F(Quillfetch, writesItsOwnTextsInTheLocalesEncoding)
{
    // The C locale has only ASCII: the Japanese lines cannot appear as UTF-8
    // there; the URL still goes out byte for byte.
    const std::string url = m_server.Url("/x.mp3");
    const ChildResult run = Fetch({url, (m_dir / "x.mp3").string()},
                                  {"LARKSPAN_NET_CONNECT_TIMEOUT=2", "LARKSPAN_NET_STALL_TIMEOUT=1", "LC_ALL=C"});
    EXPECT_EQ(run.status, kFailedStatus);
    ASSERT_EQ(run.out.substr(0, url.size() + 1), url + "\n");
    for (const char c : run.out)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

}  // namespace
