// Script and audio sources in the real main window: the audio check of the
// read flow with its questions, the MP3 download (quillfetch, from a server
// on 127.0.0.1 that the test runs) and decoding (lame) as child processes
// with their progress dialogs and Cancel, the script loaded by the read
// flow, and the shapes of script excerpt and image items.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include <wx/msgdlg.h>
#include <wx/process.h>

#include "../support/ChildRun.h"
#include "../support/LocalHttpServer.h"
#include "GuiTest.h"
#include "canvas/gui/DragShape.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged, so a file can be compared with what a server sent. A file that
// can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A question box as it was asked.
struct Question {
    std::string caption, message;
    long style = 0;
};

// Answers every question box with the same button and records it.
class AnswerQuestions : public wxExpectModalBase<wxMessageDialog, AnswerQuestions> {
public:
    // The vector is borrowed and must outlive the dialog hook that holds this object.
    AnswerQuestions(int answer, std::vector<Question>* asked) : m_answer(answer), m_asked(asked) {}

protected:
    // The returned button id becomes the result of the dialog's ShowModal, so no window waits for
    // a user. The method is const, which is why the record goes through a pointer.
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        m_asked->push_back({std::string(dlg->GetCaption().utf8_str()), std::string(dlg->GetMessage().utf8_str()),
                            dlg->GetMessageDialogStyle()});
        return m_answer;
    }

private:
    int m_answer;
    std::vector<Question>* m_asked;
};

// Environment for one test, put back afterwards.
class ScopedEnv {
public:
    void Set(const char* name, const std::string& value)
    {
        // The first Set of a name saves the value from before the test; later ones must not
        // replace it. The stall timeout, for example, is set to "2" in SetUp and to "300" by one
        // test, and what comes back is neither of them.
        if (m_saved.find(name) == m_saved.end()) {
            const char* old = std::getenv(name);
            // nullopt means the variable was not set at all, which differs from set but empty: the
            // destructor removes the first and restores the second.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The lines logged after the first `from` lines.
std::vector<std::string> LinesSince(const MyFrame& frame, std::size_t from)
{
    const auto lines = LogLines(frame);
    // `from` is clamped to the number of lines, so a log that was cleared in between gives an
    // empty list and not an iterator past the end.
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end());
}

// Whether `wanted` occurs in `lines` in this order (other lines may come
// between).  Several of the program's texts end in a line break of their
// own, which the log panel keeps.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    // A single pass that moves to the next wanted line on an exact match. One log line satisfies
    // at most one wanted line, so a text wanted twice must have been logged twice. With a single
    // wanted line this is a plain "contains" test.
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line == wanted[next])
            ++next;
    return next == wanted.size();
}

// Used as the failure message, so that a failed order check shows the whole log.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Gives each test its own folder with a recording base name "ep 7", from which the WAV, MP3, URL
// and script file names are built. Nothing is there at first: a test creates the files and tools
// it needs, then calls StartWith, then ReadAnswering, and looks at the frame's fields and log.
class SourcesWindow : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // The spaces here and in "ep 7" reach the child processes' arguments, so a path that is
        // split at a space makes the download and decode tests fail.
        m_dir = MakeTempDir() + "/my recordings";
        fs::create_directories(m_dir);
        m_bin = m_dir + "/bin";
        fs::create_directories(m_bin);
        m_base = m_dir + "/ep 7";
        m_wav = m_base + ".wav";
        m_mp3 = m_base + ".mp3";
        // The tools come only from this folder (the test program's own
        // folder holds none of them).
        m_env.Set("PATH", m_bin);
        // Short timeouts keep a test with a dead or silent server from hanging. A test that needs
        // a long stall sets its own value afterwards.
        m_env.Set("LARKSPAN_NET_CONNECT_TIMEOUT", "2");
        m_env.Set("LARKSPAN_NET_STALL_TIMEOUT", "2");
    }

    void LinkTool(const std::string& name, const std::string& target)
    {
        // The target comes first, then the link. create_symlink throws when the name exists, so a
        // tool can be linked just once per test.
        fs::create_symlink(target, m_bin + "/" + name);
    }
    void LinkRealTools()
    {
        LinkTool("quillfetch", QUILLFETCH_PATH);
        LinkTool("lame", "/usr/bin/lame");
    }
    // A stand-in tool: a shell script.
    void FakeTool(const std::string& name, const std::string& script)
    {
        // Use a name that is not linked yet: opening a symlink for writing would write into the
        // program it points to. The temporary stream is closed at the end of its statement, so the
        // script is complete before it becomes executable.
        const std::string path = m_bin + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << script;
        fs::permissions(path, fs::perms::owner_all);
    }
    // An MP3 of a short test recording, made with lame; the WAV is removed.
    std::string MakeMp3()
    {
        const std::string source = m_dir + "/source.wav";
        WriteTestWav(source, 44100, 1, 44100);
        // lame is called by its full path because PATH holds nothing but the test's bin folder by
        // now.
        const ChildResult made = RunChild({"/usr/bin/lame", "--quiet", source, m_mp3});
        EXPECT_EQ(made.status, 0) << made.err;
        fs::remove(source);
        // The bytes are returned so that a test can serve them over HTTP and compare the
        // downloaded file with them.
        return ReadFile(m_mp3);
    }
    // Reads the recording, answering the question (if any) with `answer`.
    std::vector<Question> ReadAnswering(int answer)
    {
        std::vector<Question> asked;
        frame->m_filePath = frame->m_fileName = wxString::FromUTF8(m_wav);
        // Set as if the user had picked this file. ReadData works from these fields, and the WAV
        // they name need not exist.
        wxTEST_DIALOG(frame->ReadData(), AnswerQuestions(answer, &asked).Optional());
        // Optional lets the read pass without a question; the caller checks the returned list to
        // see whether one was asked. ReadData returns as soon as a child process is launched, so
        // the download or decode is still running here.
        return asked;
    }
    bool Loaded() const { return frame->m_wavePara->m_totalLength > 0; }
    std::string ProgramDir() const { return std::string(frame->ProgramDirectory().utf8_str()); }
    // Sends the dialog the event of a click on its Cancel button, so the program's own handling
    // runs without a real mouse. The dialog must not be null.
    static void PressCancel(wxProgressDialog* dialog)
    {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        cancel.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(cancel);
    }

    // Lives as long as the fixture object, so the changed PATH holds for the whole test body and
    // is put back before the next test's fixture is built.
    ScopedEnv m_env;
    std::string m_dir, m_bin, m_base, m_wav, m_mp3;
};

// The audio check alone: which files and tools are there, what is asked and
// answered, what is logged.  Nothing is started and nothing is read.
struct CheckCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool quillfetch, lame, mp3;
    // An empty string is not the same as nullptr: it creates a URL file with nothing in it.
    const char* urlFile;  // nullptr: none
    int answer;
    std::vector<std::string> log;  // after "wav file, not exist"; "%dir%" is the program's folder
    // Each is the caption and the message joined by "|".
    std::vector<std::string> questions;
};

class AudioCheck : public SourcesWindow, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(AudioCheck, logsAndAsksAndKeepsTheOldRecording)
{
    const CheckCase& c = GetParam();
    if (c.quillfetch)
        LinkTool("quillfetch", QUILLFETCH_PATH);
    // This lame can be found but fails when run; the cases here need it just to exist.
    if (c.lame)
        FakeTool("lame", "exit 1\n");
    if (c.mp3)
        std::ofstream(m_mp3) << "not really mp3";
    if (c.urlFile)
        std::ofstream(m_base + "-Mp3Url.txt") << c.urlFile;
    const std::string old = m_dir + "/old.wav";
    WriteTestWav(old, 44100, 1, 44100);
    StartWith(wxString::FromUTF8(old));
    // Loading the old recording has logged lines of its own, which the comparison below has to
    // skip.
    const std::size_t before = LogLines(*frame).size();

    const std::vector<Question> asked = ReadAnswering(c.answer);

    std::vector<std::string> expected = {"wav file, not exist"};
    for (std::string line : c.log) {
        // rfind with position 0 is a prefix test, and 5 is the length of "%dir%": "%dir%/lame, not
        // exist" becomes the program folder followed by "/lame, not exist".
        if (line.rfind("%dir%", 0) == 0)
            line = ProgramDir() + line.substr(5);
        expected.push_back(line);
    }
    // Compares the complete list, so an unexpected extra line fails too, unlike with InOrder.
    EXPECT_EQ(LinesSince(*frame, before), expected);
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(asked.size(), c.questions.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].caption + "|" + asked[i].message, c.questions[i]);
        EXPECT_TRUE(asked[i].style & wxNO_DEFAULT);
        EXPECT_TRUE(asked[i].style & wxCANCEL);
        EXPECT_TRUE(asked[i].style & wxICON_INFORMATION);
    }
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 44100);
    // The old recording keeps its names, so a save writes its memos beside
    // it and not beside the missing one.
    EXPECT_EQ(frame->m_filePath, wxString::FromUTF8(old));
    EXPECT_EQ(frame->m_basePath, wxString::FromUTF8(m_dir + "/old"));
    EXPECT_EQ(frame->m_dataOrigin, 0);
    // No process id and no progress dialog: nothing was started, whichever way the check ended.
    EXPECT_EQ(frame->m_downloadPid, 0);
    EXPECT_EQ(frame->m_decodePid, 0);
    EXPECT_EQ(frame->m_mp3downloadCancelMsg, nullptr);
}

const char* const kDecodeQuestion = "mp3音源のデコード|mp3音源をデコードしますか？";
const char* const kDownloadQuestion = "mp3音源のダウンロード|mp3音源をダウンロードしますか？";

// The rows also fix the order of the checks. A missing tool ends the flow before the MP3 is looked
// at, even when it is there. A present MP3 leads to the decode question although "decodeDeclined"
// has a URL file as well. The URLs are not fetched, because each case stops at or before the
// question.
const CheckCase kChecks[] = {
    {"quillfetchMissing", false, true, true, nullptr, wxID_YES,
     {"%dir%/quillfetch, not exist", "quillfetch, not exist\n"}, {}},
    {"lameMissing", true, false, true, nullptr, wxID_YES, {"%dir%/lame, not exist", "lame, not exist\n"}, {}},
    {"decodeDeclined", true, true, true, "[Mp3]=http://127.0.0.1:1/a.mp3\n", wxID_NO,
     {"mp3 file, exist", "mp3音源をデコードしません"}, {kDecodeQuestion}},
    {"decodeCancelled", true, true, true, nullptr, wxID_CANCEL,
     {"mp3 file, exist", "mp3音源をデコードしません"}, {kDecodeQuestion}},
    {"noUrlFile", true, true, false, nullptr, wxID_YES, {"mp3 file, not exist", "not exist, url file for script"}, {}},
    {"emptyUrlFile", true, true, false, "", wxID_YES, {"mp3 file, not exist", "internal error"}, {}},
    {"urlFileWithoutMp3Key", true, true, false, "[StdScript]=http://127.0.0.1:1/a.mp3\n", wxID_YES,
     {"mp3 file, not exist", "Mp3音源以外のダウンロードには対応していません"}, {}},
    {"downloadDeclined", true, true, false, "[Mp3]=http://127.0.0.1:1/a.mp3\n", wxID_NO,
     {"mp3 file, not exist", "mp3音源をダウンロードしません"}, {kDownloadQuestion}},
    {"downloadCancelled", true, true, false, "[Mp3]=http://127.0.0.1:1/a.mp3\n", wxID_CANCEL,
     {"mp3 file, not exist", "mp3音源をダウンロードしません"}, {kDownloadQuestion}},
};

INSTANTIATE_TEST_SUITE_P(Sources, AudioCheck, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// The WAV comes first: the MP3 and the URL file beside it are there to show that neither leads to
// a question.
TEST_F(SourcesWindow, presentWavIsReadWithoutAQuestion)
{
    LinkRealTools();
    WriteTestWav(m_wav, 44100, 1, 44100);
    std::ofstream(m_mp3) << "x";
    std::ofstream(m_base + "-Mp3Url.txt") << "[Mp3]=http://127.0.0.1:1/a.mp3\n";
    StartWith("");
    EXPECT_TRUE(ReadAnswering(wxID_YES).empty());
    const auto lines = LogLines(*frame);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "wav file, exist");
    EXPECT_EQ(lines[1], m_wav + " を読み込みます。");
    EXPECT_TRUE(Loaded());
}

TEST_F(SourcesWindow, wrongExtensionLooksForTheRecordingBesideIt)
{
    LinkRealTools();
    const std::string snd = m_dir + "/talk.snd";
    WriteTestWav(snd, 44100, 1, 44100);
    StartWith(wxString::FromUTF8(snd));
    // The content is a valid WAV, yet it is not read under this name. The flow looks for talk.wav,
    // then talk.mp3, then the URL file, and finds none of them. The first log line is skipped.
    EXPECT_EQ(LinesSince(*frame, 1),
              (std::vector<std::string>{"wavデータの拡張子が.wavではありません。", "wav file, not exist",
                                        "mp3 file, not exist", "not exist, url file for script"}));
    EXPECT_FALSE(Loaded());
}

TEST_F(SourcesWindow, decodesTheMp3AndOpensTheRecording)
{
    LinkRealTools();
    MakeMp3();
    StartWith("");
    EXPECT_EQ(ReadAnswering(wxID_YES).size(), 1u);
    // These hold right after ReadData returns, before the event loop has had a chance to handle
    // the child's end.
    EXPECT_NE(frame->m_decodePid, 0);
    EXPECT_NE(frame->m_mp3decodeCancelMsg, nullptr);
    EXPECT_TRUE(frame->m_mp3decodeTimer.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }, std::chrono::seconds(60))) << Joined(LogLines(*frame));
    // After "decoded" the flow starts over with the audio check, now finds the WAV and reads it.
    EXPECT_TRUE(InOrder(LogLines(*frame),
                        {"wav file, not exist", "mp3 file, exist", "mp3音源をデコードします。データ量によっては時間がかかります\n",
                         "Process launched.\n", "mp3decode terminated ", "error code = decoded.\n", "wav file, exist",
                         m_wav + " を読み込みます。"}))
        << Joined(LogLines(*frame));
    // At least, not exactly, 44100 samples: MP3 coding works in whole frames and adds padding, so
    // the decoded file can be longer than the source.
    EXPECT_GE(frame->m_wavePara->m_totalLength, 44100);
    EXPECT_EQ(frame->m_wavePara->m_sampleFreq, 44100);
    EXPECT_EQ(frame->m_decodePid, 0);
    EXPECT_EQ(frame->m_mp3decodeCancelMsg, nullptr);
    EXPECT_FALSE(frame->m_mp3decodeTimer.IsRunning());
    EXPECT_TRUE(frame->m_decodeText.Contains("--decode"));
}

TEST_F(SourcesWindow, downloadsDecodesAndOpens)
{
    LinkRealTools();
    const std::string mp3 = MakeMp3();
    // With the MP3 gone and the WAV already removed by MakeMp3, downloading is the one way left to
    // get the audio.
    fs::remove(m_mp3);
    LocalHttpServer server;
    server.Set("/ep%207.mp3", LocalHttpServer::Answer(200, mp3));
    // The blank and the "\r\n" after the address must be stripped; the request count below shows
    // that the server got the bare path, with its %20 as written.
    std::ofstream(m_base + "-Mp3Url.txt") << "[Mp3]=" << server.Url("/ep%207.mp3") << " \r\n";
    StartWith("");
    const std::vector<Question> asked = ReadAnswering(wxID_YES);
    // One question covers both steps: the decode that follows the download does not ask again.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption + "|" + asked[0].message, kDownloadQuestion);
    EXPECT_NE(frame->m_downloadPid, 0);
    EXPECT_NE(frame->m_mp3downloadCancelMsg, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }, std::chrono::seconds(60))) << Joined(LogLines(*frame));
    EXPECT_TRUE(InOrder(LogLines(*frame),
                        {"mp3 file, not exist", "mp3音源をダウンロードします。データ量によっては時間がかかります\n",
                         "Process launched.\n", "mp3download terminated ", "error code = downloaded.\n",
                         "mp3音源をデコードします。データ量によっては時間がかかります\n", "Process launched.\n",
                         "mp3decode terminated ", "error code = decoded.\n", m_wav + " を読み込みます。"}))
        << Joined(LogLines(*frame));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole MP3 files.
    EXPECT_TRUE(ReadFile(m_mp3) == mp3);
    EXPECT_EQ(server.Requests("/ep%207.mp3"), 1);
    EXPECT_EQ(frame->m_downloadPid, 0);
    EXPECT_EQ(frame->m_mp3downloadCancelMsg, nullptr);
    EXPECT_FALSE(frame->m_mp3downloadTimer.IsRunning());
}

TEST_F(SourcesWindow, failedDownloadDeletesThePartialMp3AndDecodesNothing)
{
    LinkRealTools();
    LocalHttpServer server;
    // The error page has a body, which must not be left behind as an MP3 or handed to the decoder.
    server.Set("/a.mp3", LocalHttpServer::Answer(500, "<html>broken</html>"));
    std::ofstream(m_base + "-Mp3Url.txt") << "[Mp3]=" << server.Url("/a.mp3") << "\n";
    StartWith("");
    ReadAnswering(wxID_YES);
    ASSERT_TRUE(WaitFor([&] { return frame->m_downloadPid == 0; }, std::chrono::seconds(30)));
    // Gives a wrongly started decode time to show up in the log before its absence is checked.
    Pump(std::chrono::milliseconds(200));
    const auto lines = LogLines(*frame);
    EXPECT_TRUE(InOrder(lines, {"Process launched.\n", m_mp3 + " removed.\n", "mp3download terminated ",
                                "error code = download failed.\n"}))
        << Joined(lines);
    EXPECT_FALSE(fs::exists(m_mp3));
    EXPECT_FALSE(InOrder(lines, {"mp3音源をデコードします。データ量によっては時間がかかります\n"}));
    EXPECT_EQ(frame->m_mp3downloadCancelMsg, nullptr);
    EXPECT_FALSE(Loaded());
}

TEST_F(SourcesWindow, cancelKillsTheDownload)
{
    LinkRealTools();
    // Must be far longer than the test's waits; with the usual "2", quillfetch could give up by
    // itself and the test would pass or fail without Cancel.
    m_env.Set("LARKSPAN_NET_STALL_TIMEOUT", "300");
    LocalHttpServer server;
    server.Set("/slow.mp3", LocalHttpServer::Answer::Stalling(std::string(100000, 'm'), 5000));
    std::ofstream(m_base + "-Mp3Url.txt") << "[Mp3]=" << server.Url("/slow.mp3") << "\n";
    StartWith("");
    ReadAnswering(wxID_YES);
    // Bytes have reached the file: the download is under way (and then stalls).
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_mp3) && fs::file_size(m_mp3) > 0; }));
    ASSERT_NE(frame->m_mp3downloadCancelMsg, nullptr);
    PressCancel(frame->m_mp3downloadCancelMsg.get());
    ASSERT_TRUE(WaitFor([&] { return frame->m_downloadPid == 0; }, std::chrono::seconds(30)));
    // The order matters: the kill comes first, the partial file is removed once the child has
    // ended, and then the failure is reported.
    EXPECT_TRUE(InOrder(LogLines(*frame), {"Process launched.\n", "Process killed with wxSIGKILL.\n", m_mp3 + " removed.\n",
                                           "mp3download terminated ", "error code = download failed.\n"}))
        << Joined(LogLines(*frame));
    EXPECT_FALSE(fs::exists(m_mp3));
    EXPECT_EQ(frame->m_mp3downloadCancelMsg, nullptr);
    EXPECT_FALSE(frame->m_mp3downloadTimer.IsRunning());
}

TEST_F(SourcesWindow, cancelKillsTheDecodeAndDeletesTheHalfWrittenWav)
{
    LinkTool("quillfetch", QUILLFETCH_PATH);
    // A decoder that writes part of its output and then hangs.
    FakeTool("lame", "printf RIFF > \"$3\"\nexec /bin/sleep 300\n");
    std::ofstream(m_mp3) << "mp3";
    StartWith("");
    ReadAnswering(wxID_YES);
    // The file appears when the script has run its printf, so from here on there is a half-written
    // WAV to delete.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_wav); }));
    PressCancel(frame->m_mp3decodeCancelMsg.get());
    ASSERT_TRUE(WaitFor([&] { return frame->m_decodePid == 0; }, std::chrono::seconds(30)));
    Pump(std::chrono::milliseconds(200));
    const auto lines = LogLines(*frame);
    EXPECT_TRUE(InOrder(lines, {"Process launched.\n", "Process killed with wxSIGKILL.\n", m_wav + " removed.\n",
                                "mp3decode terminated ", "error code = decode failed.\n"}))
        << Joined(lines);
    // Exactly one kill: the progress timer must not send a second one while the child's end is
    // still being handled.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Process killed with wxSIGKILL.\n"), 1);
    EXPECT_FALSE(fs::exists(m_wav));
    // The source MP3 stays, so the user can start the decode again.
    EXPECT_TRUE(fs::exists(m_mp3));
    EXPECT_FALSE(InOrder(lines, {m_wav + " を読み込みます。"}));
}

TEST_F(SourcesWindow, closingTheWindowEndsARunningDecode)
{
    LinkTool("quillfetch", QUILLFETCH_PATH);
    // The third argument is the output path, the WAV. The shell is replaced by sleep through exec,
    // so the killed process id is the one that hangs and no grandchild is left. sleep needs its
    // full path because PATH holds only the test's tools.
    FakeTool("lame", "printf RIFF > \"$3\"\nexec /bin/sleep 300\n");
    std::ofstream(m_mp3) << "mp3";
    StartWith("");
    ReadAnswering(wxID_YES);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_wav); }));
    // Copied now, because the frame is gone when the process is checked.
    const long pid = frame->m_decodePid;
    ASSERT_NE(pid, 0);
    // wxWidgets deletes a top-level window later, from the event loop, so the pump below is what
    // actually runs its destructor. The pointer is cleared because the object must not be used
    // again.
    frame->Destroy();
    frame = nullptr;
    Pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(m_wav));
    // Waits because a killed process still counts as existing until its parent has collected it.
    EXPECT_TRUE(WaitFor([&] { return !wxProcess::Exists(static_cast<int>(pid)); }));
}

// ----- the script, loaded by the read flow -----

TEST_F(SourcesWindow, readFlowLoadsTheEditedScript)
{
    WriteTestWav(m_wav, 44100, 1, 44100);
    std::ofstream(m_base + "-EditedScript.txt") << "Hello there.\r\nSecond line\n";
    StartWith("");
    EXPECT_TRUE(ReadAnswering(wxID_YES).empty());
    EXPECT_EQ(LogLines(*frame).back(), "edited script file, exist");
    ASSERT_EQ(frame->m_scriptLines.size(), 2u);
    // The "\r\n" of the file has become a plain "\n"; each line keeps its line break.
    EXPECT_EQ(frame->m_scriptLines[0], "Hello there.\n");
    EXPECT_EQ(frame->m_scriptLines[1], "Second line\n");
}

TEST_F(SourcesWindow, readFlowDownloadsTheScriptAfterTheQuestion)
{
    // The audio tools are not linked: with the WAV present the audio check does not need them, and
    // the script is fetched without quillfetch in PATH.
    LinkTool("nkf", "/usr/bin/nkf");
    WriteTestWav(m_wav, 44100, 1, 44100);
    LocalHttpServer server;
    server.Set("/script", LocalHttpServer::Answer(200, "One<br>two &mdash; three\n"));
    std::ofstream(m_base + "-ScriptUrl.txt") << "[Std2Script]=" << server.Url("/script") << "\n";
    StartWith("");
    const std::vector<Question> asked = ReadAnswering(wxID_YES);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption + "|" + asked[0].message, "スクリプトのダウンロード|スクリプトをダウンロードしますか？");
    EXPECT_TRUE(asked[0].style & wxNO_DEFAULT);
    const auto lines = LogLines(*frame);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"スクリプトをダウンロードします", "スクリプトをダウンロードしました"}));
    ASSERT_EQ(frame->m_scriptLines.size(), 3u);
    // The `<br>` starts a new line, and the dash entity becomes " - " with its own blanks, which
    // add to those already around it: hence two on each side.
    EXPECT_EQ(frame->m_scriptLines[1], wxString::FromUTF8("two  -  three\n"));

    // Declined: nothing is fetched and the script is empty.
    fs::remove(m_base + "-EditedScript.txt");
    // The edited script is removed beforehand, so the flow has to come to the question again.
    ReadAnswering(wxID_NO);
    EXPECT_EQ(LogLines(*frame).back(), "スクリプトをダウンロードしません");
    EXPECT_TRUE(frame->m_scriptLines.empty());
    // Still the one request from the first read.
    EXPECT_EQ(server.Requests("/script"), 1);
}

// ----- excerpt and image items -----

class ScriptItemShapes : public SourcesWindow {
protected:
    void SetUp() override
    {
        SourcesWindow::SetUp();
        StartWith("");
        // No recording is loaded here, so the base path, which the image file names start with, is
        // set by hand.
        frame->m_basePath = wxString::FromUTF8(m_base);
        frame->m_scriptLines = {"first line\n", "abcdefg\n", wxString::FromUTF8("twelve chars here\n")};
        // Shows up again as the m_memoId of each new shape.
        frame->m_currentMemo = 4;
    }
    // Returns the shape the call added, or nullptr when it added none. The canvas panel owns it.
    // The fixed arguments are the position (30, 40), the memo index 2 and the priority 1.
    const DragShape* Show(const wxString& item, bool image = false)
    {
        const std::size_t before = frame->m_canvasPanel->GetShapes().size();
        if (image)
            frame->ShowImageItem(item, 30, 40, 2, 1);
        else
            frame->ShowExcerptItem(item, 30, 40, 2, 1);
        const auto& shapes = frame->m_canvasPanel->GetShapes();
        return shapes.size() == before ? nullptr : shapes.back().get();
    }
    void WriteImage(const std::string& name, int width, int height)
    {
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), 10, 200, 30);
        // The assertion ends just this helper, not the test that called it.
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(m_base + "-" + name), wxBITMAP_TYPE_PNG));
    }
};

TEST_F(ScriptItemShapes, excerptItemsShowTheirStretchOrWhatIsWrong)
{
    const struct {
        const char* item;
        const char* label;
    } cases[] = {
        {"[EslScript]=2 5 9", "efg"},
        {"see [EslScript]=1 1 5 ", "first"},
        {"[EslScript]=2 9 5", "bad param. will you edit this ?"},
        {"[EslScript]=0 1 2", "bad param. will you edit this ?"},
        {"[EslScript]=2 5", "bad param. will you edit this ?"},
        {"[EslScript]=4 1 2", "bad param. will you edit this ?"},
        {"[EslScript]=2 8 9", "empty string, something worng"},
    };
    for (const auto& c : cases) {
        const DragShape* shape = Show(c.item);
        ASSERT_NE(shape, nullptr) << c.item;
        EXPECT_EQ(shape->m_label, c.label) << c.item;
        EXPECT_EQ(shape->m_position, wxPoint(30, 40));
        EXPECT_EQ(shape->m_memoId, 4);
        EXPECT_EQ(shape->m_memoIndex, 2);
        EXPECT_EQ(shape->m_shapePriority, 1);
    }
    // The same excerpt as plain text, without a shape; bad parameters give an empty string here
    // instead of a message.
    EXPECT_EQ(frame->ScriptExcerpt("[EslScript]=2 5 9"), "efg");
    EXPECT_EQ(frame->ScriptExcerpt("[EslScript]=2 9 5"), "");

    // Hidden script: a row of "-" as long as the excerpt.
    frame->m_nonDispScript->SetValue(true);
    EXPECT_EQ(Show("[EslScript]=3 1 12")->m_label, wxString('-', 12));
    // Hiding affects just the label on the canvas; the excerpt itself stays readable.
    EXPECT_EQ(frame->ScriptExcerpt("[EslScript]=3 1 12"), "twelve chars");

    frame->m_lboxLog->Clear();
    // Without the key no shape is added, whereas bad numbers after the key still give a shape that
    // carries the message.
    EXPECT_EQ(Show("no key here"), nullptr);
    EXPECT_EQ(LogLines(*frame), std::vector<std::string>{"[EslScript]= not found"});
}

TEST_F(ScriptItemShapes, imageItemsShowImagesOfTheRightSize)
{
    // The first two are accepted, and the others miss by one pixel: 201 is too wide when 200
    // passes, and a height of 19 is too low when 20 passes.
    WriteImage("small.png", 20, 20);
    WriteImage("largest.png", 200, 100);
    WriteImage("wide.png", 201, 50);
    WriteImage("flat.png", 50, 19);
    const DragShape* small = Show("[ImageMemo]=small.png \n", true);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->m_image.GetSize(), wxSize(20, 20));
    // The blank and line break are trimmed from the file name, but the label keeps the item's text
    // as it was given.
    EXPECT_EQ(small->m_label, "[ImageMemo]=small.png \n");
    EXPECT_EQ(small->m_position, wxPoint(30, 40));
    EXPECT_EQ(small->m_memoId, 4);
    EXPECT_EQ(small->m_memoIndex, 2);
    // The green value written by WriteImage, which shows that the file's own pixels were loaded.
    EXPECT_EQ(small->m_image.ConvertToImage().GetGreen(5, 5), 200);
    EXPECT_EQ(Show("[ImageMemo]=largest.png", true)->m_image.GetSize(), wxSize(200, 100));

    frame->m_lboxLog->Clear();
    EXPECT_EQ(Show("[ImageMemo]=wide.png", true)->m_label, "image size not good. will you edit this ?");
    EXPECT_EQ(Show("[ImageMemo]=flat.png", true)->m_label, "image size not good. will you edit this ?");
    EXPECT_EQ(Show("[ImageMemo]=missing.png", true)->m_label, "image file not found. will you edit this ?");
    // The file exists but can't be decoded, and gets the same message as a missing one.
    std::ofstream(m_base + "-broken.png") << "not a picture";
    EXPECT_EQ(Show("[ImageMemo]=broken.png", true)->m_label, "image file not found. will you edit this ?");
    // Load failures are told on the canvas, not in the log.
    EXPECT_TRUE(LogLines(*frame).empty()) << Joined(LogLines(*frame));

    EXPECT_EQ(Show("[EslScript]=1 1 1", true), nullptr);
    EXPECT_EQ(LogLines(*frame), std::vector<std::string>{"[ImageMemo]= not found"});
}

TEST_F(ScriptItemShapes, imageNamesCannotClimbOutOfTheRecordingsFolder)
{
    // "<folder>/ep 7-x/../../outside.png" would name a file beside the folder.
    fs::create_directories(m_base + "-x");
    // 30 by 30 is within the accepted size, so a size message can't hide the result. The folder
    // "ep 7-x" has to exist too, or the path would fail to resolve and the test would pass without
    // the check.
    wxImage image(30, 30);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(fs::path(m_dir).parent_path().string() + "/outside.png"),
                               wxBITMAP_TYPE_PNG));
    frame->m_lboxLog->Clear();
    EXPECT_EQ(Show("[ImageMemo]=x/../../outside.png", true)->m_label, "image file not found. will you edit this ?");
    // The label is the same as for a missing file; this log line shows that the name itself was
    // refused.
    EXPECT_EQ(LogLines(*frame),
              std::vector<std::string>{"image name leaves the recording's folder: x/../../outside.png"});
}

}  // namespace

namespace {

// The bundled sample carries a script and an image for its memo items.
TEST_F(ScriptItemShapes, bundledSampleHasItsScriptAndImage)
{
    frame->m_filePath = frame->m_fileName = wxString::FromUTF8(SourceDir() + "/samples/talk.wav");
    // LoadScript is called directly, without ReadData, so both paths are set by hand.
    frame->m_basePath = wxString::FromUTF8(SourceDir() + "/samples/talk");
    frame->LoadScript();
    ASSERT_EQ(frame->m_scriptLines.size(), 7u);
    EXPECT_EQ(LogLines(*frame).back(), "edited script file, exist");
    EXPECT_EQ(Show("[EslScript]=1 1 19")->m_label, "Welcome to the show");
    // Characters 38 to 58 with both ends included make 21, the length of this text.
    EXPECT_EQ(Show("[EslScript]=5 38 58")->m_label, "voice rises and falls");
    EXPECT_EQ(Show("[EslScript]=7 1 23")->m_label, "Thank you for listening");
    EXPECT_EQ(Show("[ImageMemo]=rising.png", true)->m_image.GetSize(), wxSize(120, 60));
}

}  // namespace
