// Memo files through the real main window: saving with the save command,
// reading with the read flow, the old memo file, the overwrite question, the
// encodings, damaged files, failed saves and failed reads.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>


#include <wx/msgdlg.h>

#include "GuiTest.h"
#include "../support/ShiftJis.h"
#include "app/IdList.h"
#include "canvas/gui/myCanvasPanel.h"
#include "memo/MemoFile.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

namespace fs = std::filesystem;

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8); }
std::string U8(const wxString& s) { return std::string(s.utf8_str()); }

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Answers the overwrite question after checking what it asks.
class ExpectOverwriteQuestion : public wxExpectModalBase<wxMessageDialog, ExpectOverwriteQuestion> {
public:
    ExpectOverwriteQuestion(const std::string& memoPath, int answer) : m_memoPath(memoPath), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_EQ(U8(dlg->GetMessage()),
                  m_memoPath + " is exist.\n current memo list is inported from .txt or .trn file.  \n Do you want to overwrite? ");
        EXPECT_EQ(dlg->GetCaption(), "Confirm to overwrite");
        const long style = dlg->GetMessageDialogStyle();
        EXPECT_TRUE(style & wxYES_NO);
        EXPECT_TRUE(style & wxNO_DEFAULT);
        EXPECT_TRUE(style & wxICON_INFORMATION);
        return m_answer;
    }

private:
    std::string m_memoPath;
    int m_answer;
};

// Fails the test when the question is asked at all.
class ExpectNoQuestion : public wxExpectModalBase<wxMessageDialog, ExpectNoQuestion> {
protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        ADD_FAILURE() << "unexpected question: " << U8(dlg->GetMessage());
        return wxID_NO;
    }
};

// The same memos as far as a memo file keeps them: the ratios to the six
// decimals it writes.
void ExpectSameMemos(const CMemoStore& a, const CMemoStore& b)
{
    ASSERT_EQ(a.Count(), b.Count());
    auto same = [](const CArchMemo& x, const CArchMemo& y) {
        EXPECT_EQ(x.m_memoText, y.m_memoText);
        EXPECT_EQ(x.m_priority, y.m_priority);
        EXPECT_EQ(x.m_id, y.m_id);
        EXPECT_EQ(x.m_index, y.m_index);
        EXPECT_EQ(x.m_freq, y.m_freq);
        EXPECT_EQ(x.m_sectionStart, y.m_sectionStart);
        EXPECT_EQ(x.m_frameOffset, y.m_frameOffset);
        EXPECT_EQ(x.m_sectionLength, y.m_sectionLength);
        EXPECT_NEAR(x.m_xRatio, y.m_xRatio, 5e-7);
        EXPECT_NEAR(x.m_yRatio, y.m_yRatio, 5e-7);
    };
    for (int i = 0; i < a.Count(); ++i) {
        same(a.m_paramMemos[i], b.m_paramMemos[i]);
        same(a.m_titleSubMemos[i], b.m_titleSubMemos[i]);
        ASSERT_EQ(a.m_termLists[i].size(), b.m_termLists[i].size());
        for (std::size_t j = 0; j < a.m_termLists[i].size(); ++j)
            same(a.m_termLists[i][j], b.m_termLists[i][j]);
    }
}

class MemoFiles : public FrameFixture {
protected:
    void SetUp() override
    {
        m_dir = MakeTempDir();
        m_wav = m_dir + "/talk.wav";
        m_lkp = m_dir + "/talk.lkp";
        m_txt = m_dir + "/talk.txt";
        CutWav(SourceDir() + "/samples/talk.wav", m_wav, 2 * 44100);
    }
    // Opens a file the way the read command does.
    void Open(const std::string& path)
    {
        if (!frame) {
            StartWith(W(path));
            return;
        }
        frame->m_filePath = frame->m_fileName = W(path);
        frame->ReadData();
    }
    void Save() { SendCommand(*frame, ID_SAVE_MENU); }
    std::string LastLog() { return LogLines(*frame).back(); }
    CMemoStore& Store() { return frame->m_memoStore; }
    // Two memos at two frame offsets, the second with an item.
    void MakeTwoMemos()
    {
        frame->MoveFrame(200);
        frame->AddMemoAt(60, 40, "first memo");
        frame->LeaveCurrentMemo();
        frame->MoveFrame(500);
        frame->AddMemoAt(80, 60, "second memo");
        frame->AddMemoAt(120, 90, "its item");
        frame->SetMemoPriority(1, 2);
    }
    std::string m_dir, m_wav, m_lkp, m_txt;
};

TEST_F(MemoFiles, emptyStoreIsSavedAsTwoLinesAndReadBackEmpty)
{
    Open(m_wav);
    EXPECT_TRUE(HasLogLine(*frame, "メモ を読めません。"));
    Save();
    EXPECT_EQ(LastLog(), m_lkp + " メモ を保存しました。");
    EXPECT_EQ(Slurp(m_lkp), "Ver. 4.0\n0\n");
    EXPECT_FALSE(fs::exists(m_dir + "/talk-0.lkp"));

    Open(m_wav);
    EXPECT_TRUE(HasLogLine(*frame, m_lkp + " : メモ を読み込みました。"));
    EXPECT_TRUE(Store().Empty());
    EXPECT_EQ(frame->m_memoHeaderLine, "Ver. 4.0");
}

TEST_F(MemoFiles, memosComeBackWhereTheyWereSaved)
{
    Open(m_wav);
    MakeTwoMemos();
    frame->AddMemoAt(10, 10, W("line one\nline two"));
    const CMemoStore saved = Store();
    SendCommand(*frame, ID_SAVE, wxEVT_BUTTON);
    EXPECT_NE(Slurp(m_lkp).find("\nline one&#xD;line two\n"), std::string::npos);

    Open(m_lkp);
    EXPECT_TRUE(HasLogLine(*frame, m_lkp + " : メモ を読み込みました。"));
    EXPECT_EQ(frame->m_dataOrigin, 1);
    EXPECT_EQ(frame->m_currentMemo, -1);
    ExpectSameMemos(Store(), saved);
    EXPECT_EQ(Store().m_termLists[1][2].m_memoText, "line one\nline two");
    // The memo file's section length became the section limit.
    EXPECT_EQ(frame->m_memoSectionLength, 2 * 44100);
    EXPECT_EQ(frame->m_jumptext->GetValue(), "88200");
    // The overview marks stand where they were, at the present size.
    const wxSize sub = frame->m_canvasPanelSub->GetClientSize();
    const auto& marks = frame->m_canvasPanelSub->GetShapes();
    ASSERT_EQ(marks.size(), 2u);
    int i = 0;
    for (const auto& mark : marks) {
        const CArchMemo& overview = Store().m_titleSubMemos[i];
        EXPECT_EQ(mark->m_position, wxPoint(memo::PixelAt(overview.m_xRatio, sub.x), memo::PixelAt(overview.m_yRatio, sub.y)));
        EXPECT_EQ(mark->m_shapePriority, i == 1 ? 2 : 0);
        EXPECT_EQ(mark->m_memoId, i);
        ++i;
    }
    // And the memo shows at its frame.
    frame->ShowMemoAndPlay(1);
    EXPECT_EQ(frame->m_wavePara->m_frameOffset, 500);
}

// An old memo file is read when the memo file is missing; the recording was
// named, so the save writes the memo file without asking.
TEST_F(MemoFiles, oldMemoFileIsReadAndTheSaveWritesTheNewOneWithoutAsking)
{
    Open(m_wav);
    MakeTwoMemos();
    Save();
    fs::rename(m_lkp, m_txt);
    const std::string old = Slurp(m_txt);

    Open(m_wav);
    EXPECT_TRUE(HasLogLine(*frame, m_txt + " : メモ を読み込みました。"));
    EXPECT_EQ(Store().Count(), 2);
    EXPECT_EQ(frame->m_dataOrigin, 0);
    wxTEST_DIALOG(Save(), ExpectNoQuestion().Optional());
    EXPECT_EQ(LastLog(), m_lkp + " メモ を保存しました。");
    EXPECT_EQ(Slurp(m_lkp), old);
    EXPECT_EQ(Slurp(m_txt), old);
}

TEST_F(MemoFiles, memosOfAnOldMemoFileOverwriteTheMemoFileOnlyWhenAllowed)
{
    Open(m_wav);
    MakeTwoMemos();
    Save();
    fs::rename(m_lkp, m_txt);
    Write(m_lkp, "Ver. 4.0\n0\n");

    Open(m_txt);
    EXPECT_EQ(frame->m_dataOrigin, 2);
    EXPECT_EQ(Store().Count(), 2);
    wxTEST_DIALOG(Save(), ExpectOverwriteQuestion(m_lkp, wxID_NO));
    EXPECT_EQ(LastLog(), "quit to save");
    EXPECT_EQ(Slurp(m_lkp), "Ver. 4.0\n0\n");
    EXPECT_EQ(frame->m_dataOrigin, 2);

    wxTEST_DIALOG(Save(), ExpectOverwriteQuestion(m_lkp, wxID_YES));
    EXPECT_EQ(LastLog(), m_lkp + " メモ を保存しました。");
    EXPECT_EQ(Slurp(m_lkp), Slurp(m_txt));
    // Asked once per recording.
    EXPECT_EQ(frame->m_dataOrigin, 1);
    wxTEST_DIALOG(Save(), ExpectNoQuestion().Optional());
}

// A memo file made where the format was born (Shift-JIS, CR LF) opens like
// its UTF-8 twin.
TEST_F(MemoFiles, shiftJisMemoFileReadsLikeItsUtf8Twin)
{
    Open(m_wav);
    MakeTwoMemos();
    frame->AddMemoAt(30, 30, W("母音の\n変わり目"));
    Save();
    const std::string utf8 = Slurp(m_lkp);
    const CMemoStore fromUtf8 = [&] {
        Open(m_wav);
        return Store();
    }();
    Write(m_lkp, WithCrLf(ToCp932(utf8)));
    ASSERT_NE(Slurp(m_lkp), utf8);
    Open(m_wav);
    EXPECT_TRUE(HasLogLine(*frame, m_lkp + " : メモ を読み込みました。"));
    EXPECT_EQ(Store().m_termLists, fromUtf8.m_termLists);
    EXPECT_EQ(Store().m_paramMemos, fromUtf8.m_paramMemos);
    EXPECT_EQ(Store().m_titleSubMemos, fromUtf8.m_titleSubMemos);
    EXPECT_EQ(Store().m_termLists[1].back().m_memoText, "母音の\n変わり目");
}

TEST_F(MemoFiles, damagedMemoFileLoadsWhatIsThereWithTheRecording)
{
    Open(m_wav);
    MakeTwoMemos();
    Save();
    // The second memo is cut inside its item; a third is announced.
    std::string text = Slurp(m_lkp);
    text.replace(text.find("\n2\n"), 3, "\n3\n");
    Write(m_lkp, text.substr(0, text.find("its item") + 9));
    Open(m_wav);
    EXPECT_TRUE(HasLogLine(*frame, "メモ の内容が不正です。"));
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 2 * 44100);
    ASSERT_EQ(Store().Count(), 2);
    EXPECT_EQ(Store().m_termLists[1].size(), 1u);
    EXPECT_EQ(frame->m_canvasPanelSub->GetShapes().size(), 2u);
}

// The temporary file cannot be written (a folder holds its name, which
// stops root as well as anybody): the memo file stays as it was.
TEST_F(MemoFiles, failedSaveLeavesTheMemoFileByteIdentical)
{
    Open(m_wav);
    MakeTwoMemos();
    Save();
    const std::string before = Slurp(m_lkp);
    frame->AddMemoAt(5, 5, "one more");
    fs::create_directory(m_dir + "/talk-0.lkp");
    Save();
    EXPECT_EQ(LastLog(), "メモ を保存できません。");
    EXPECT_EQ(Slurp(m_lkp), before);
}

// A read that fails leaves the loaded recording, its memos and the window
// as they were, all still usable; the memos of the failed file are not
// taken.
TEST_F(MemoFiles, failedReadKeepsTheRecordingAndItsMemos)
{
    Open(m_wav);
    MakeTwoMemos();
    Save();
    const std::string bad = m_dir + "/bad.wav";
    Write(bad, "RIFF....WAVEjunk");
    fs::copy_file(m_lkp, m_dir + "/bad.lkp");
    const wxString parameters = frame->m_text->GetValue();
    const wxString name = frame->m_filenametext->GetValue();

    Open(bad);
    EXPECT_TRUE(HasLogLine(*frame, m_dir + "/bad.lkp : メモ を読み込みました。"));
    EXPECT_TRUE(HasLogLine(*frame, "ファイルの読み込みに失敗しました。"));
    EXPECT_EQ(LastLog().rfind("reason: ", 0), 0u) << LastLog();
    EXPECT_EQ(frame->m_filePath, W(m_wav));
    EXPECT_EQ(frame->m_basePath, W(m_dir + "/talk"));
    EXPECT_EQ(frame->m_filenametext->GetValue(), name);
    EXPECT_EQ(frame->m_text->GetValue(), parameters);
    EXPECT_EQ(frame->m_wavePara->m_totalLength, 2 * 44100);
    EXPECT_EQ(Store().Count(), 2);
    EXPECT_EQ(frame->m_canvasPanelSub->GetShapes().size(), 2u);

    SendCommand(*frame, ID_RESTORE, wxEVT_BUTTON);
    EXPECT_EQ(LastLog(), "データを再描画しました。");
    frame->ShowMemoAndPlay(1);
    EXPECT_EQ(frame->m_currentMemo, 1);
    EXPECT_EQ(frame->m_wavePara->m_frameOffset, 500);
    fs::remove(m_dir + "/bad.lkp");
    Save();
    EXPECT_EQ(LastLog(), m_lkp + " メモ を保存しました。");
    EXPECT_FALSE(fs::exists(m_dir + "/bad.lkp"));
}

// The bundled recording opens with its memos: their parameters are what the
// program shows for the recording, and each memo brings its frame back.
TEST_F(MemoFiles, bundledSampleOpensWithItsMemos)
{
    const std::string sample = SourceDir() + "/samples/talk.wav";
    Open(sample);
    EXPECT_TRUE(HasLogLine(*frame, SourceDir() + "/samples/talk.lkp : メモ を読み込みました。"));
    ASSERT_GE(Store().Count(), 6);
    int priorities[3] = {0, 0, 0};
    int items = 0;
    bool twoLines = false;
    for (int i = 0; i < Store().Count(); ++i) {
        ++priorities[Store().m_titleSubMemos[i].GetPriority()];
        items += static_cast<int>(Store().m_termLists[i].size()) - 1;
        twoLines = twoLines || Store().m_termLists[i][0].m_memoText.find('\n') != std::string::npos;
        EXPECT_EQ(Store().m_paramMemos[i].m_memoText, U8(frame->m_confirmedParamText)) << "memo " << i;
    }
    EXPECT_GE(priorities[0], 2);
    EXPECT_GE(priorities[1], 2);
    EXPECT_GE(priorities[2], 2);
    EXPECT_GE(items, Store().Count());
    EXPECT_TRUE(twoLines);
    for (int i = 0; i < Store().Count(); ++i) {
        frame->ShowMemoAndPlay(i);
        EXPECT_EQ(frame->m_wavePara->m_sectionStart, Store().m_paramMemos[i].m_sectionStart) << "memo " << i;
        EXPECT_EQ(frame->m_wavePara->m_frameOffset, Store().m_paramMemos[i].m_frameOffset) << "memo " << i;
    }
    EXPECT_FALSE(HasLogLine(*frame, "メモが見つかりませんでした。"));
}

}  // namespace
