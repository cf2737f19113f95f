// The main window at start-up, the read command and the read flow.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <wx/regex.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/statusbr.h>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "app/MyApp.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

// Adds nothing to FrameFixture; it gives the tests below a suite name of their own. A test first
// writes the files it needs, then calls StartWith, and touches frame after that, because the
// recording named at start-up is read as part of starting.
class AppWindow : public FrameFixture {};

TEST_F(AppWindow, opensEmptyWithItsDefaults)
{
    StartWith("");
    EXPECT_FALSE(frame->m_nonDispScript->GetValue());
    EXPECT_FALSE(frame->m_playNoSpect->GetValue());
    EXPECT_FALSE(frame->m_playMute->GetValue());
    EXPECT_FALSE(frame->m_containSsft->GetValue());
    EXPECT_FALSE(frame->m_containBlank->GetValue());
    EXPECT_EQ(frame->m_priorlimit->GetSelection(), 0);
    EXPECT_EQ(frame->m_priorlimit->GetStringSelection(), wxString::FromUTF8("優先度 高 以上"));
    EXPECT_EQ(frame->m_jumptext->GetValue(), "441000");
    EXPECT_EQ(frame->m_slider->GetValue(), 0);
    EXPECT_EQ(frame->m_slider->GetMin(), 0);
    EXPECT_EQ(frame->m_slider->GetMax(), 1000);
    EXPECT_EQ(frame->m_lboxLog->GetCount(), 0u);
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 2);
    EXPECT_EQ(status->GetStatusText(0), "Welcome to wideband phase restoration application!");
    EXPECT_EQ(status->GetStatusText(1), "");
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 0);
    EXPECT_EQ(frame->m_currentMemo, -1);
    EXPECT_EQ(frame->m_prevMemo, -1);
    // It cannot be made smaller than it opened.
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
    // Lower bounds rather than exact sizes, so a layout that needs more room still passes.
    EXPECT_GE(frame->GetSize().x, 900);
    EXPECT_GE(frame->GetSize().y, 750);
}

// GetItemLabel returns the label with its mnemonic mark and the accelerator after the tab, so
// changing a shortcut fails here just as changing a word does. The literals are UTF-8 and go
// through FromUTF8 so that the comparison does not depend on the locale.
TEST_F(AppWindow, menusCarryTheirLabelsAndHelpTexts)
{
    StartWith("");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), wxString::FromUTF8("&ファイル"));
    EXPECT_EQ(bar->GetMenuLabel(1), wxString::FromUTF8("&メモ"));
    EXPECT_EQ(bar->GetMenuLabel(2), wxString::FromUTF8("&ヘルプ"));
    struct Item { int id; const char* label; const char* help; };
    const Item items[] = {
        {ID_READ_MENU, "&読込\tAlt-R", "Read data"},          {ID_SAVE_MENU, "&メモ保存\tAlt-S", "Save memo"},
        {ID_QUIT, "&終了\tAlt-X", "Quit this program"},      {ID_SHOW_SCRIPT, "&スクリプトを一時的に表示\tF7", "Show Script"},
        {ID_HIDE_SCRIPT, "&スクリプトを一時的に非表示\tF8", "Hide Script"}, {ID_PLAY, "&再生\tF9", "Play sound"},
        {ID_STOP, "&停止\tF10", "Stop sound"},               {ID_PREV_MEMO, "&前のメモへ\tF11", "Prev Memo"},
        {ID_NEXT_MEMO, "&次のメモへ\tF12", "Next Memo"},      {ID_ABOUT, "&Larkspanについて...", "Show about dialog"},
    };
    for (const Item& item : items) {
        wxMenuItem* mi = bar->FindItem(item.id);
        // Fatal because mi is dereferenced next; the id printed on failure tells which row of the
        // table is meant.
        ASSERT_NE(mi, nullptr) << item.id;
        EXPECT_EQ(mi->GetItemLabel(), wxString::FromUTF8(item.label)) << item.id;
        EXPECT_EQ(mi->GetHelp(), item.help) << item.id;
    }
}

// The first element is the program name, so exactly two elements make a parameter. The arrays grow
// by copying: zero, one, two and three elements give "", "", "/tmp/a.wav" and "" again, so a
// second file name discards both instead of picking the first.
TEST(StartupParameterTest, usesExactlyOneArgument)
{
    EXPECT_EQ(StartupParameter(wxArrayString{}), "");
    wxArrayString none;
    none.Add("larkspan");
    EXPECT_EQ(StartupParameter(none), "");
    wxArrayString one = none;
    one.Add("/tmp/a.wav");
    EXPECT_EQ(StartupParameter(one), "/tmp/a.wav");
    wxArrayString two = one;
    two.Add("/tmp/b.wav");
    EXPECT_EQ(StartupParameter(two), "");
}

TEST_F(AppWindow, commandLineParameterIsLoggedBeforeReading)
{
    const std::string dir = MakeTempDir();
    const std::string wav = dir + "/talk.wav";
    // Two seconds of mono sound: 44100 * 2 = 88200 samples, the total length expected below.
    WriteTestWav(wav, 44100, 1, 44100 * 2);
    StartWith(wxString::FromUTF8(wav));
    const auto lines = LogLines(*frame);
    // Fatal because the next three lines index the log directly. They also fix the order: the
    // parameter, then whether the file exists, then the start of reading.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "command line param = " + wav);
    EXPECT_EQ(lines[1], "wav file, exist");
    EXPECT_EQ(lines[2], wav + " を読み込みます。");
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 88200);
    EXPECT_EQ(frame->m_dataOrigin, 0);
    EXPECT_EQ(frame->m_basePath, wxString::FromUTF8(dir + "/talk"));
    // Reading a recording widens the slider from the 1000 steps of the empty window to 10000,
    // whereas the jump text keeps its start value although 441000 lies beyond the 88200 samples.
    EXPECT_EQ(frame->m_slider->GetMax(), 10000);
    EXPECT_EQ(frame->m_jumptext->GetValue(), "441000");
    EXPECT_TRUE(HasLogLine(*frame, "パラメータを表示します。"));
}

TEST_F(AppWindow, prevMemoWithoutMemoOnlyLogs)
{
    StartWith("");
    // Not just the previous-memo command: all four commands that need a current memo must answer
    // with the same line. The log is cleared before each one, so comparing the whole log also
    // proves that nothing else was written.
    for (int id : {ID_PREV_MEMO, ID_NEXT_MEMO, ID_SHOW_SCRIPT, ID_HIDE_SCRIPT}) {
        frame->m_lboxLog->Clear();
        SendCommand(*frame, id);
        EXPECT_EQ(LogLines(*frame),
                  std::vector<std::string>{"メモのある位置にいません。まず適当なメモを表示してください"});
    }
}

// A key pressed in `window` (the window with the focus): the char hook event
// that the toolkit sends it first, going up to the frame.
void PressKey(wxWindow* window, int key)
{
    // Both the focus and the event object name this window, so a handler finds the same window
    // whichever of the two it asks.
    window->SetFocus();
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(window);
    // The event is handled before this call returns, so callers can look at the log at once
    // without pumping events.
    window->ProcessWindowEvent(event);
}

TEST_F(AppWindow, arrowKeysOnlyLog)
{
    StartWith("");
    // A button is used as the focused window because it has no caret to move, unlike the text
    // controls in the next test.
    wxWindow* button = frame->FindWindow(ID_READ);
    ASSERT_NE(button, nullptr);
    for (auto [key, line] : {std::pair{WXK_LEFT, "prev memo by left key."}, std::pair{WXK_RIGHT, "next memo by right key."}}) {
        frame->m_lboxLog->Clear();
        PressKey(button, key);
        EXPECT_EQ(LogLines(*frame), std::vector<std::string>{line});
    }
}

// Arrow keys that move the caret of a text control are no memo request.
TEST_F(AppWindow, arrowKeysInATextControlAreNotLogged)
{
    const std::string wav = MakeTempDir() + "/talk.wav";
    WriteTestWav(wav, 44100, 1, 44100);
    StartWith(wxString::FromUTF8(wav));
    // Right is pressed before left, so a caret at the start of the text has somewhere to go. The
    // log must stay empty after both keys.
    for (wxTextCtrl* text : {frame->m_text, frame->m_decttext, frame->m_jumptext, frame->m_searchtext}) {
        frame->m_lboxLog->Clear();
        PressKey(text, WXK_RIGHT);
        PressKey(text, WXK_LEFT);
        EXPECT_EQ(LogLines(*frame), std::vector<std::string>{}) << text->GetName();
    }
    // The parameter text is left to its own caret.
    EXPECT_EQ(frame->m_text->GetValue(), frame->m_confirmedParamText);
}

TEST_F(AppWindow, cancelledFileDialogKeepsTheRecording)
{
    const std::string dir = MakeTempDir();
    const std::string wav = dir + "/talk.wav";
    WriteTestWav(wav, 44100, 1, 44100);
    StartWith(wxString::FromUTF8(wav));
    frame->m_lboxLog->Clear();
    // wxTEST_DIALOG hooks modal dialogs for the duration of the command: the file dialog is not
    // shown, its ShowModal returns wxID_CANCEL, and the test fails if no such dialog was asked
    // for. The log must then hold the prompt alone, with no trace of a read being started.
    wxTEST_DIALOG(SendCommand(*frame, ID_READ, wxEVT_BUTTON), wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    EXPECT_EQ(LogLines(*frame), std::vector<std::string>{"wav フォーマットのファイルを選択してください。"});
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 44100);
}

// Checks how the read command sets up its dialog, then cancels it.
class ExpectReadDialog : public wxExpectModalBase<wxFileDialog, ExpectReadDialog> {
protected:
    // Called in place of showing the dialog, and its return value becomes the result of ShowModal.
    // The checks are EXPECT and not ASSERT, because ASSERT returns without a value and does not
    // compile in a function returning int.
    int OnInvoked(wxFileDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), "Choose a sound file or memo file");
        EXPECT_EQ(dlg->GetWildcard(), "WAV files (*.wav)|*.wav|memo files (*.lkp)|*.lkp|"
                                      "memo(old) files (*.txt)|*.txt|transcript files (*.trn)|*.trn");
        EXPECT_EQ(dlg->GetFilterIndex(), 0);
        EXPECT_EQ(dlg->GetPath(), "");
        return wxID_CANCEL;
    }
};

// Sends the menu id, while the cancel test above sends the button id; both must arrive at the same
// dialog and the same prompt.
TEST_F(AppWindow, readCommandOffersTheFourFileKinds)
{
    StartWith("");
    wxTEST_DIALOG(SendCommand(*frame, ID_READ_MENU), ExpectReadDialog());
    EXPECT_EQ(LogLines(*frame), std::vector<std::string>{"wav フォーマットのファイルを選択してください。"});
}

// A path given at start-up and what reading must make of it. When loads is false, origin and
// basePath are not looked at, but readPath still is: the log must not say that it is being read.
struct OriginCase {
    const char* name;
    const char* named;      // relative to the temporary folder
    // In the cases below, 0 goes with a path taken as the recording itself, 1 with a .lkp memo
    // file and 2 with a path containing ".txt".
    int origin;
    const char* readPath;   // the recording that is read
    const char* basePath;
    bool loads;
};

class ReadOriginFlow : public FrameFixture, public ::testing::WithParamInterface<OriginCase> {};

// The four recordings are written for every case, so a wrong choice still finds a readable file
// and shows up as a wrong path rather than as a failed read. Two names differ in case alone, which
// needs a case-sensitive file system to give two files.
TEST_P(ReadOriginFlow, readsTheRecordingThatBelongsToTheNamedFile)
{
    const OriginCase& c = GetParam();
    const std::string dir = MakeTempDir();
    // The folder has to exist before the loop below writes a recording into it.
    wxMkdir(wxString::FromUTF8(dir + "/notes.txt.d"));
    for (const char* name : {"/talk.wav", "/TALK.WAV", "/notes.wav", "/notes.txt.d/talk.wav"})
        WriteTestWav(dir + name, 16000, 1, 16000);
    StartWith(wxString::FromUTF8(dir + c.named));
    // A path without ".wav" has no recording beside it: reading stops at
    // the audio check.
    EXPECT_EQ(HasLogLine(*frame, dir + c.readPath + " を読み込みます。"), c.loads);
    // Compares two truth values, so it demands a loaded recording in the good cases and an empty
    // window in the others.
    EXPECT_EQ(frame->m_wavePara->m_totalLength > 0, c.loads);
    if (c.loads) {
        EXPECT_EQ(frame->m_dataOrigin, c.origin);
        EXPECT_EQ(frame->m_filePath, wxString::FromUTF8(dir + c.readPath));
        EXPECT_EQ(frame->m_basePath, wxString::FromUTF8(dir + c.basePath));
    } else {
        // A read that fails leaves the window as it was: nothing loaded.
        EXPECT_EQ(frame->m_dataOrigin, 0);
        EXPECT_TRUE(frame->m_filePath.empty());
        EXPECT_TRUE(frame->m_basePath.empty());
    }
}

// The third case shows that ".txt" counts anywhere in the path, not just at its end:
// "/notes.txt.d/talk.wav" is cut at ".txt", which leaves the base "/notes" and the recording
// "/notes.wav", although the named talk.wav exists too.
const OriginCase kOriginCases[] = {
    {"memoFile", "/talk.lkp", 1, "/talk.wav", "/talk", true},
    // Case-sensitive origin test: not an old memo file, and no ".wav" at all.
    {"upperCaseTxt", "/talk.TXT", 0, "/talk.TXT", "/talk.TXT", false},
    {"txtInDirectory", "/notes.txt.d/talk.wav", 2, "/notes.wav", "/notes", true},
    {"upperCaseWav", "/TALK.WAV", 0, "/TALK.WAV", "/TALK", true},
};

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Origins, ReadOriginFlow, ::testing::ValuesIn(kOriginCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppWindow, pathWithoutWavExtensionIsReported)
{
    const std::string dir = MakeTempDir();
    StartWith(wxString::FromUTF8(dir + "/talk.TXT"));
    EXPECT_TRUE(HasLogLine(*frame, "wavデータの拡張子が.wavではありません。"));
    // The recording would be talk.TXT.wav, which is not there.
    EXPECT_TRUE(HasLogLine(*frame, "wav file, not exist"));
    // A file that is not there is reported by the line above, not as a failed read; that message
    // belongs to files that exist but cannot be read.
    EXPECT_FALSE(HasLogLine(*frame, "ファイルの読み込みに失敗しました。"));
}

TEST_F(AppWindow, failedReadKeepsThePreviousRecording)
{
    const std::string dir = MakeTempDir();
    const std::string good = dir + "/good.wav";
    const std::string bad = dir + "/bad.wav";
    WriteTestWav(good, 44100, 1, 44100);
    { std::ofstream(bad) << "RIFF....WAVEjunk"; }
    StartWith(wxString::FromUTF8(good));
    // Fatal, since checking that the recording is kept means nothing unless it was loaded first.
    ASSERT_EQ(frame->m_wavePara->m_totalLength, 44100);
    // Setting both names and calling ReadData skips the file dialog. The failed read must put both
    // names back, not just keep the samples, or the window would name a file whose sound it does
    // not hold.
    frame->m_filePath = frame->m_fileName = wxString::FromUTF8(bad);
    frame->ReadData();
    EXPECT_TRUE(HasLogLine(*frame, "ファイルの読み込みに失敗しました。"));
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 44100);
    EXPECT_EQ(frame->m_filePath, wxString::FromUTF8(good));
    EXPECT_EQ(frame->m_fileName, wxString::FromUTF8(good));
    // Resizing and redrawing after the failure work on the kept recording.
    frame->SetSize(frame->GetSize() + wxSize(40, 40));
    // Lets the pending size and paint events run before the redraw command is sent.
    Pump();
    SendCommand(*frame, ID_RESTORE, wxEVT_BUTTON);
    EXPECT_EQ(LogLines(*frame).back(), "データを再描画しました。");
}

TEST_F(AppWindow, readFailuresLogTheirReasons)
{
    const std::string dir = MakeTempDir();
    // Builds a 44-byte header followed by 16 zero bytes of data, 60 bytes in all; the RIFF size
    // leaves out the first 8 bytes, hence 36 + 16 = 52.
    auto header = [](int channels, int rate, int bits) {
        std::string h;
        // Appends the low byte first, as WAV requires: 44100 is 0xAC44 and goes out in 4 bytes as
        // 44 AC 00 00.
        auto put = [&h](uint32_t v, int bytes) { for (int i = 0; i < bytes; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff); };
        h += "RIFF"; put(36 + 16, 4); h += "WAVEfmt "; put(16, 4); put(1, 2); put(channels, 2);
        put(rate, 4); put(rate * 2, 4); put(2, 2); put(bits, 2);
        h += "data"; put(16, 4); h += std::string(16, '\0');
        return h;
    };
    // The lines are the expected end of the log, in order; whatever is logged before them is not
    // compared.
    struct Case { const char* name; std::string bytes; std::vector<std::string> lines; };
    const Case cases[] = {
        {"four.wav", header(4, 44100, 16),
         {"ファイルの読み込みに失敗しました。", "wavファイルのチャンネル数は1か2になるようにしてください。",
          "reason: 4 channels; only files with 1 or 2 channels can be read"}},
        {"forty.wav", header(1, 44100, 40),
         {"ファイルの読み込みに失敗しました。", "wavファイルの量子化数は16になるようにしてください。",
          "reason: 40-bit integer samples; 8-, 16-, 24- and 32-bit integer and 32-bit floating-point samples "
          "can be read"}},
        // 8-bit samples are read (16 of them: too few for an analysis).
        {"eight.wav", header(1, 44100, 8), {"data length not enough."}},
        {"zero.wav", header(1, 0, 16), {"data length not enough."}},
        {"empty.wav", "",
         {"ファイルの読み込みに失敗しました。", "reason: not a RIFF WAVE file (it does not begin with \"RIFF\")"}},
    };
    // One window takes all the cases in turn, so a refused file must also leave it able to try the
    // next.
    StartWith("");
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        frame->m_lboxLog->Clear();
        frame->m_filePath = frame->m_fileName = wxString::FromUTF8(path);
        frame->ReadData();
        auto lines = LogLines(*frame);
        // Guards the subtraction below, which would step before the beginning of a log shorter
        // than the expected lines.
        ASSERT_GE(lines.size(), c.lines.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.end() - c.lines.size(), lines.end()), c.lines) << c.name;
    }
}

// With 16 bytes of data, the rate of 0 in the test above ends at the length check. The 20000
// samples here get past it, so the bad rate itself has to be caught.
TEST_F(AppWindow, zeroSamplingFrequencyIsAnInconsistentRange)
{
    // Long enough for the work memory, but the rate is 0.
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/zero.wav";
    WriteTestWav(path, 0, 1, 20000);
    StartWith(wxString::FromUTF8(path));
    EXPECT_TRUE(HasLogLine(*frame, "too low SamplFreq to play sound."));
    EXPECT_EQ(LogLines(*frame).back(), "パラメータに不整合がありました。");
}

// 4096 samples equal the transform size that defaultsFollowTheSamplingFrequency expects at 44100
// Hz, so a single full window is not enough to be accepted.
TEST_F(AppWindow, shortRecordingIsRefusedAndThePreviousStays)
{
    const std::string dir = MakeTempDir();
    const std::string good = dir + "/good.wav";
    const std::string path = dir + "/short.wav";
    WriteTestWav(good, 44100, 1, 44100);
    WriteTestWav(path, 44100, 1, 4096);
    StartWith(wxString::FromUTF8(good));
    // Taken before the failing read, to show that the analysis parameters survive it along with
    // the recording.
    const int fftSize = frame->m_workPara->m_fftSize;
    frame->m_filePath = frame->m_fileName = wxString::FromUTF8(path);
    frame->ReadData();
    EXPECT_EQ(LogLines(*frame).back(), "data length not enough.");
    EXPECT_EQ(frame->m_workPara->m_fftSize, fftSize);
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 44100);
}

TEST_F(AppWindow, defaultsFollowTheSamplingFrequency)
{
    const std::string dir = MakeTempDir();
    struct Case { int rate; int fft; int high; double low; bool tooLow; };
    for (const Case& c : {Case{8000, 2048, 4000, -130.0, true}, Case{44100, 4096, 8000, -160.0, false}}) {
        const std::string path = dir + "/r" + std::to_string(c.rate) + ".wav";
        // Three seconds at either rate: 24000 samples at 8000 Hz and 132300 at 44100 Hz.
        WriteTestWav(path, c.rate, 1, c.rate * 3);
        StartWith(wxString::FromUTF8(path));
        EXPECT_EQ(frame->m_workPara->m_fftSize, c.fft);
        EXPECT_EQ(frame->m_workPara->m_hop, 512);
        EXPECT_EQ(frame->m_wavePara->m_freqLow, 0);
        // 6000 Hz is above the 4000 Hz Nyquist frequency of 8000 Hz and is lowered to it.
        EXPECT_EQ(frame->m_wavePara->m_freqHigh, c.high);
        EXPECT_EQ(frame->m_wavePara->m_dBLow, c.low);
        EXPECT_EQ(frame->m_wavePara->m_dBHigh, 0.0);
        EXPECT_FLOAT_EQ(frame->m_wavePara->m_noiseParameter, 0.0005f);
        EXPECT_EQ(HasLogLine(*frame, "too low SamplFreq to play sound."), c.tooLow);
        // Takes the window down by hand so that the next round starts from nothing. The framework
        // calls TearDown once more after the test, so it has to bear being called twice.
        TearDown();
    }
}

TEST_F(AppWindow, logFileMirrorsTheLogPanel)
{
    const std::string dir = MakeTempDir();
    const std::string logPath = dir + "/log.txt";
    const std::string wav = dir + "/talk.wav";
    WriteTestWav(wav, 44100, 1, 44100);
    // Set before the window starts and removed right after, so later tests do not write to this
    // file. The error logged after the removal must still reach it, so the file has to be chosen
    // at start-up and not looked up per message.
    setenv("LARKSPAN_LOG_FILE", logPath.c_str(), 1);
    StartWith(wxString::FromUTF8(wav));
    unsetenv("LARKSPAN_LOG_FILE");
    wxLogError("Can't create thread!");
    // The window is still alive while the file is read, so a line has to be written out when it is
    // logged, not when the program ends.
    std::ifstream in(logPath);
    std::vector<std::string> fileLines;
    for (std::string line; std::getline(in, line);)
        fileLines.push_back(line);
    // Fatal because the loop below uses one index for both the file and the panel.
    ASSERT_EQ(fileLines.size(), frame->m_lboxLog->GetCount());
    for (unsigned i = 0; i < fileLines.size(); ++i)
        EXPECT_EQ(fileLines[i], std::string(frame->m_lboxLog->GetString(i).utf8_str()));
    EXPECT_NE(fileLines.back().find(": Error: Can't create thread!"), std::string::npos);
}

TEST_F(AppWindow, logLinesCarryTheTimeAndStayInView)
{
    StartWith("");
    // Many more lines than the panel shows at once, so it has to scroll to keep the last one
    // visible.
    for (int i = 0; i < 300; ++i)
        wxLogMessage("line %d", i);
    const wxString last = frame->m_lboxLog->GetString(frame->m_lboxLog->GetCount() - 1);
    EXPECT_TRUE(last.EndsWith(": line 299"));
    // "%X" in the C locale: HH:MM:SS.
    EXPECT_TRUE(wxRegEx("^[0-9]{2}:[0-9]{2}:[0-9]{2}: ").Matches(last)) << last;
    Pump(std::chrono::milliseconds(100));
    // Row numbers start at 0. If, say, the last row is 299 and a page holds 20 rows, the top row
    // must lie between 279 and 299.
    const int lastItem = static_cast<int>(frame->m_lboxLog->GetCount()) - 1;
    const int top = frame->m_lboxLog->GetTopItem();
    EXPECT_LE(top, lastItem);
    // The last row may be partly cut off, so the visible page counts one short.
    EXPECT_GE(top + frame->m_lboxLog->GetCountPerPage(), lastItem);
}

TEST_F(AppWindow, messagesFromOtherThreadsReachThePanel)
{
    StartWith("");
    std::thread worker([] { wxLogMessage("from a worker"); });
    // After the join the message has certainly been logged, but wxWidgets holds back what other
    // threads log until the main thread flushes it; hence the wait below instead of a direct
    // check.
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return HasLogLine(*frame, "from a worker"); }));
}

// The program's icon: on the window and in the about box (whose picture
// was missing), drawn from the icon resource: a dark square with the coral
// pitch line.
TEST_F(AppWindow, windowAndAboutBoxCarryTheProgramIcon)
{
    StartWith("");
    const wxIconBundle& icons = frame->GetIcons();
    ASSERT_GE(icons.GetIconCount(), 1u);
    // FALLBACK_NONE makes the bundle return an icon of exactly this size or none, so a nearby size
    // cannot stand in for a missing one.
    for (const int size : {16, 32, 48, 128})
        EXPECT_EQ(icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE).GetWidth(), size) << size;
    const wxIcon about = frame->AboutInfo().GetIcon();
    ASSERT_TRUE(about.IsOk());
    EXPECT_EQ(about.GetWidth(), 128);
    // An icon gives no access to its pixels, so it is copied into a bitmap and converted to an
    // image.
    wxBitmap bitmap;
    bitmap.CopyFromIcon(about);
    const wxImage image = bitmap.ConvertToImage();
    int dark = 0, coral = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Skips pixels that are noticeably transparent, whose stored colour is not what the
            // eye sees.
            if (image.HasAlpha() && image.GetAlpha(x, y) < 200)
                continue;
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            // Each condition adds 0 or 1, so the sums count pixels. The ranges are loose enough to
            // take in small differences in shade.
            dark += r < 40 && g < 40 && b < 50;
            coral += r > 220 && g > 90 && g < 160 && b < 110;
        }
    // A third of the picture is 16384 / 3 = 5461 pixels, so the dark ground must cover more than
    // that; the thin line needs just over 100.
    EXPECT_GT(dark, 128 * 128 / 3);
    EXPECT_GT(coral, 100);
}

// The file-name text shows the end of a long path: two paths that differ
// only in their beginning look the same, two that differ in the file name
// do not.  The window is put where the windows of other tests do not reach.
TEST_F(AppWindow, theFileNameOfALongPathIsInView)
{
    const std::string dir = MakeTempDir();
    const std::string deep = "/recordings_of_the_weekly_podcast_episodes/season_two_spring";
    for (const std::string& folder : {dir + "/a" + deep, dir + "/b" + deep})
        wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The three paths have the same length. The first two differ in one folder letter near the
    // beginning, the first and third in the last digit of the file name.
    const std::string first = dir + "/a" + deep + "/episode_0041.wav";
    const std::string other = dir + "/b" + deep + "/episode_0041.wav";
    const std::string next = dir + "/a" + deep + "/episode_0042.wav";
    for (const std::string& path : {first, other, next})
        WriteTestWav(path, 16000, 1, 20000);

    StartWith(wxString::FromUTF8(first));
    frame->SetPosition(wxPoint(1100, 0));
    // Reads the path in the same window, so position and size stay equal between the pictures. The
    // control's value and tooltip must hold the full path; just the part in view is limited by its
    // width.
    auto shownFor = [&](const std::string& path) {
        frame->m_filePath = frame->m_fileName = wxString::FromUTF8(path);
        frame->ReadData();
        EXPECT_EQ(frame->m_filenametext->GetValue(), wxString::FromUTF8(path));
        EXPECT_EQ(frame->m_filenametext->GetToolTipText(), wxString::FromUTF8(path));
        return ScreenPixels(frame->m_filenametext);
    };
    const wxImage a = shownFor(first);
    const wxImage b = shownFor(other);
    const wxImage c = shownFor(next);
    ASSERT_TRUE(a.IsOk());
    // The two comparisons need each other: a blank control would pass this one, and a control
    // showing the beginning of the path would pass the next.
    EXPECT_TRUE(SamePixels(a, b)) << "the beginning of the path is in view";
    EXPECT_FALSE(SamePixels(a, c)) << "the file name is not in view";
}

// A named pipe or a folder named on the command line is refused at once
// with its reason; the window never waits on the pipe.
TEST_F(AppWindow, aPipeOrAFolderOnTheCommandLineIsRefusedWithoutWaiting)
{
    const std::string dir = MakeTempDir();
    const std::string fifo = dir + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The folder's name ends in .wav so that it is refused for being a folder, not for its
    // extension.
    const std::string folder = dir + "/folder.wav";
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(folder)));
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{fifo, "reason: not a regular file (a named pipe)"},
                          Case{folder, "reason: not a regular file (a directory)"}}) {
        SCOPED_TRACE(c.path);
        // Were the window to open the pipe for reading, it would wait for a
        // writer: this one comes after five seconds, and the test then fails
        // instead of hanging.
        std::atomic<bool> done{false};
        // Captures done and fifo by reference, so it must be joined before the round ends. Nothing
        // between here and the join may leave the function early, as an ASSERT would: destroying a
        // thread that is still joinable terminates the program.
        std::thread writer([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // With O_NONBLOCK, opening a pipe for writing fails at once when nobody has it open
            // for reading, so this thread cannot hang either. If the window is waiting, the open
            // succeeds and the close then gives it end of file.
            if (!done)
                if (const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    close(fd);
        });
        StartWith(wxString::FromUTF8(c.path));
        // Set before the join, so the writer stops at its next 10 ms check instead of using up its
        // five seconds.
        done = true;
        writer.join();
        const auto lines = LogLines(*frame);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "command line param = " + c.path);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"ファイルの読み込みに失敗しました。", c.reason}));
        EXPECT_EQ(frame->m_wavePara->m_totalLength, 0);
        TearDown();
    }
}

}  // namespace
