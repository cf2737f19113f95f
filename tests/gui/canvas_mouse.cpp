// Mouse and popups of the canvas: play-range selection, the size check, the
// three popup menus, the 28 popup commands and shape dragging.  The canvas
// lives in a window of its own with a listener that records every call.
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>

#include "GuiTest.h"
#include "canvas/gui/myCanvasPanel.h"

namespace {

// Listener text, log lines and menu labels all pass through here, so they compare byte for byte
// with the UTF-8 literals in the expectations.
std::string U8(const wxString& s) { return std::string(s.utf8_str()); }
// The explicit UTF-8 conversion keeps the Japanese dialog texts independent of the current
// locale's encoding.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

// Records each listener operation as one line, e.g. "EditMemo 7 3".
class RecordingListener : public IProcMemoListener {
public:
    // Kept in call order. Most tests compare the whole vector, so a missing, repeated or extra
    // call fails as surely as a wrong one.
    std::vector<std::string> calls;

    void SaveMemoPositions() override { Add("SaveMemoPositions"); }
    void RestoreMemoPositions() override { Add("RestoreMemoPositions"); }
    void ShowMemoAndPlay(int id) override { Add("ShowMemoAndPlay", id); }
    void ShowLastMemo() override { Add("ShowLastMemo"); }
    void ShowNextMemo(int id) override { Add("ShowNextMemo", id); }
    void ShowPrevMemo(int id) override { Add("ShowPrevMemo", id); }
    void ComputeMemoView(int id) override { Add("ComputeMemoView", id); }
    void UpdateParamMemo(int id) override { Add("UpdateParamMemo", id); }
    void AddMemoAt(int x, int y, const wxString& text) override
    {
        // The text comes last because it is free-form; the two numbers before it stay easy to tell
        // apart.
        calls.push_back("AddMemoAt " + std::to_string(x) + " " + std::to_string(y) + " " + U8(text));
    }
    void EditMemo(int id, int index) override { Add("EditMemo", id, index); }
    void DeleteMemo(int id, int index) override { Add("DeleteMemo", id, index); }
    void SortMemosByTime() override { Add("SortMemosByTime"); }
    void MoveMemoFirst(int id) override { Add("MoveMemoFirst", id); }
    void MoveMemoLast(int id) override { Add("MoveMemoLast", id); }
    void PlayRange() override { Add("PlayRange"); }
    void StopSound() override { Add("StopSound"); }
    void Redraw() override { Add("Redraw"); }
    void SaveMemosCommand() override { Add("SaveMemosCommand"); }
    void ShowScriptTemporarily() override { Add("ShowScriptTemporarily"); }
    void HideScriptTemporarily() override { Add("HideScriptTemporarily"); }
    void ShowStandardResult() override { Add("ShowStandardResult"); }
    void ShowRecoveryResult() override { Add("ShowRecoveryResult"); }
    void ZoomToPlayRange() override { Add("ZoomToPlayRange"); }
    void ResetSectionView() override { Add("ResetSectionView"); }
    void ComputeView() override { Add("ComputeView"); }
    void SetMemoPriority(int id, int priority) override { Add("SetMemoPriority", id, priority); }
    void TallyPriorities() override { Add("TallyPriorities"); }
    void ExtractPitch() override { Add("ExtractPitch"); }

private:
    void Add(const char* name) { calls.emplace_back(name); }
    void Add(const char* name, int a) { calls.push_back(std::string(name) + " " + std::to_string(a)); }
    void Add(const char* name, int a, int b)
    {
        calls.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

// Collects log messages while installed.
class LogCapture : public wxLog {
public:
    std::vector<std::string> lines;

protected:
    // Overriding at the record level catches the message before wxLog puts a time stamp in front,
    // so the lines hold the bare text. The log level is dropped: a test sees what was logged, not
    // how severe it was.
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override { lines.push_back(U8(msg)); }
};

// Stands in for the user at the popup: records the menu offered and picks
// the command in `answer`.
class ScriptedCanvas : public myCanvasPanel {
public:
    using myCanvasPanel::myCanvasPanel;
    // The default stands for a user who closes the menu without choosing. Set it before the right
    // click, since the click reads it straight away.
    int answer = wxID_NONE;
    // Tells "no menu was opened" apart from a menu that was opened and dismissed.
    int popups = 0;
    std::string offered;

protected:
    // Takes the place of the modal popup, which would wait for a real user and block the test.
    int ChoosePopupCommand(wxMenu& menu, const wxPoint&) override;
};

// "12 13 | 20" for a menu: item ids in order, "|" for a separator.
std::string Describe(const wxMenu* menu)
{
    // BuildPopupMenu gives null where a click offers no menu. An empty menu would give "" instead,
    // so the two cannot be confused.
    if (!menu)
        return "none";
    std::string text;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (!text.empty())
            text += " ";
        // Separators are tested first because they share one special id, which would otherwise
        // appear as a meaningless number.
        text += item->IsSeparator() ? "|" : std::to_string(item->GetId());
    }
    return text;
}

// The menu is written down as text during the call, so `offered` stays usable whatever becomes of
// the menu afterwards. It describes the latest popup; earlier ones are overwritten.
int ScriptedCanvas::ChoosePopupCommand(wxMenu& menu, const wxPoint&)
{
    ++popups;
    offered = Describe(&menu);
    return answer;
}

// The canvas is 404 pixels wide with a 2-pixel border on each side, leaving 400 plot columns. With
// 4000 samples a column covers 10 samples, so pixel x stands for sample (x - 2) * 10; the expected
// play ranges below follow from this.
class CanvasMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the window is built, so that messages from its creation are captured
        // too.
        m_previousLog = wxLog::SetActiveTarget(&log);
        frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxDefaultPosition, wxSize(900, 400));
        // A frame stretches its only child over its whole client area. The panel takes that role,
        // and the canvas keeps the exact size that the pixel arithmetic needs.
        auto* holder = new wxPanel(frame);
        canvas = new ScriptedCanvas(holder, &listener, wxID_ANY, wxPoint(0, 0), wxSize(404, 84));
        canvas->CreatePicture();
        canvas->m_mouseEnabled = true;
    }
    void TearDown() override
    {
        // Destroying the frame also deletes its children, the panel and the canvas, so neither is
        // deleted separately.
        frame->Destroy();
        // Destroy() on a top-level window only queues the deletion. Pumping events lets it happen
        // while the listener and the log, which the canvas may still use, are alive.
        guitest::Pump(std::chrono::milliseconds(10));
        // `log` is a member of the fixture and dies with it, so it must not remain the active
        // target.
        wxLog::SetActiveTarget(m_previousLog);
    }

    // The frame waveform canvas showing 4000 samples.
    void ShowWaveform()
    {
        // The samples are a fixture member so that the pointer handed to the canvas stays valid
        // for redraws later in the test. All zeros on a scale of 1000 to -1000 give a flat line
        // near mid-height, which leaves row 10 white for the band checks.
        samples.assign(4000, 0.0);
        canvas->SetWaveform(samples.data(), 4000, 1000.0, -1000.0);
    }
    // The main canvas in the given display mode.
    void ShowMemoCanvas(int mode)
    {
        canvas->m_memoRole = 1;
        canvas->m_displayMode = mode;
    }
    // The canvas takes ownership. The returned pointer is only for inspection and dangles once
    // ClearShapes() has run. Index 0 makes the shape a memo's title, higher numbers one of its
    // items.
    DragShape* AddShape(const wxString& label, wxPoint pos, int id, int index)
    {
        auto shape = std::make_unique<DragShape>(label, 0);
        shape->m_position = pos;
        shape->m_memoId = id;
        shape->m_memoIndex = index;
        DragShape* raw = shape.get();
        canvas->AddShape(std::move(shape));
        return raw;
    }
    // Hands the event straight to the canvas's handlers. It runs synchronously and moves no real
    // pointer, so results can be checked on the next line. Pass `leftHeld` for motion that belongs
    // to a drag.
    void Mouse(wxEventType type, int x, int y, bool leftHeld = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftHeld;
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
    }
    // The window grows to 500 x 120 while the picture keeps its 404 x 84 pixels. This mismatch is
    // what the size check reports.
    void ResizeWithoutRedraw() { canvas->SetSize(500, 120); }

    LogCapture log;
    RecordingListener listener;
    wxFrame* frame = nullptr;
    ScriptedCanvas* canvas = nullptr;
    std::vector<double> samples;

private:
    wxLog* m_previousLog = nullptr;
};

// Says that the screen size has changed and asks for a redraw.
const char* const kSizeChanged = "画面サイズが変更されています。再描画を行ってください。";

// --- play-range selection ---

TEST_F(CanvasMouse, selectionFrom52To12On404PixelsOf4000SamplesPlays100To500)
{
    ShowWaveform();
    // Dragged from right to left on purpose: 52 gives sample 500 and 12 gives sample 100. The
    // smaller one must become the start, with a length of 400.
    Mouse(wxEVT_LEFT_DOWN, 52, 40);
    Mouse(wxEVT_MOTION, 30, 40, true);
    Mouse(wxEVT_LEFT_UP, 12, 40);
    EXPECT_EQ(canvas->m_playStart, 100);
    EXPECT_EQ(canvas->m_playLength, 400);
    EXPECT_EQ(canvas->m_dragState, 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"再生位置の設定を開始します。", "再生位置の設定を終了します。",
                                                   "再生位置を設定しました。"}));
    // The whole gesture stops the sound twice and never starts playback.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"StopSound", "StopSound"}));
    // The range shows as a band over columns 12 .. 51.
    const wxImage image = canvas->GetPictureImage();
    // The 40 columns at 10 samples each are the 400 selected samples. The columns on either side
    // must stay white, which catches a band that is off by one.
    EXPECT_EQ(image.GetRed(11, 10), 255);
    EXPECT_EQ(image.GetRed(12, 10), 192);
    EXPECT_EQ(image.GetRed(51, 10), 192);
    EXPECT_EQ(image.GetRed(52, 10), 255);
}

TEST_F(CanvasMouse, clickWithoutMovementResetsThePlayRange)
{
    ShowWaveform();
    const wxImage plain = canvas->GetPictureImage();
    // A real selection comes first, so that the later click has something to undo. Without it the
    // range would already be 0 and 4000 and the test would prove nothing.
    Mouse(wxEVT_LEFT_DOWN, 52, 40);
    Mouse(wxEVT_LEFT_UP, 12, 40);
    log.lines.clear();
    // One pixel of movement is 10 samples, too narrow for a range, so the canvas takes it as a
    // request to reset.
    Mouse(wxEVT_LEFT_DOWN, 200, 40);
    Mouse(wxEVT_LEFT_UP, 201, 40);
    EXPECT_EQ(canvas->m_playStart, 0);
    EXPECT_EQ(canvas->m_playLength, 4000);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"再生位置の設定を開始します。", "再生位置の設定を終了します。",
                                                   "再生幅が小さいため、再生位置の初期化と判断しました。"}));
    const wxImage image = canvas->GetPictureImage();
    EXPECT_EQ(image.GetRed(30, 10), 255);  // the band is gone
    EXPECT_EQ(canvas->m_archImage, nullptr);
}

TEST_F(CanvasMouse, selectionBeyondTheLeftEdgeResetsInsteadOfGoingNegative)
{
    ShowWaveform();
    Mouse(wxEVT_LEFT_DOWN, 1, 40);
    // By the usual arithmetic -30 would become sample -320. The whole range is expected instead of
    // a negative start.
    Mouse(wxEVT_LEFT_UP, -30, 40);
    EXPECT_EQ(canvas->m_playStart, 0);
    EXPECT_EQ(canvas->m_playLength, 4000);
}

TEST_F(CanvasMouse, pressOnAResizedCanvasIsRefused)
{
    ShowWaveform();
    ResizeWithoutRedraw();
    Mouse(wxEVT_LEFT_DOWN, 52, 40);
    EXPECT_EQ(log.lines, std::vector<std::string>{kSizeChanged});
    // The press is turned away before anything changes: no drag begins and the sound is not
    // stopped.
    EXPECT_EQ(canvas->m_dragState, 0);
    EXPECT_TRUE(listener.calls.empty());
}

struct IgnoredCase {
    const char* name;
    bool enabled;
    int noWaveform;
};

// Adds the parameter through WithParamInterface because CanvasMouse already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class CanvasMouseIgnored : public CanvasMouse, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(CanvasMouseIgnored, whileDisabledOrWithoutWaveform)
{
    // The waveform must be set before the flags, since SetWaveform() clears m_noWaveform. It also
    // ensures that the flag alone keeps the clicks from working.
    ShowWaveform();
    canvas->m_mouseEnabled = GetParam().enabled;
    canvas->m_noWaveform = GetParam().noWaveform;
    Mouse(wxEVT_LEFT_DOWN, 52, 40);
    Mouse(wxEVT_LEFT_UP, 12, 40);
    Mouse(wxEVT_RIGHT_DOWN, 12, 40);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(canvas->popups, 0);
    EXPECT_EQ(canvas->m_playLength, 4000);
}

// The lambda makes the case name the suffix of the test name, so names must be unique and made of
// characters googletest accepts there, with no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(States, CanvasMouseIgnored,
                         ::testing::Values(IgnoredCase{"disabled", false, 0}, IgnoredCase{"noWaveform", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- popup menus ---

enum class Click { Empty, Title, Item };

struct PopupCase {
    const char* name;
    int role;         // 1 memo canvases
    int mode;         // display mode
    // Which result is on show. The menu offers the other one: kind 2 gets command 18 and kind 1
    // gets command 19.
    int resultKind;
    int shapes;       // 0 none, 2 a title and an item
    Click click;
    bool resized;
    // In the notation of Describe(), with "none" where no menu is expected.
    const char* items;
};

class CanvasPopupMenu : public CanvasMouse, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(CanvasPopupMenu, offersTheItemsOfTheCanvasState)
{
    const PopupCase& c = GetParam();
    if (c.role == 0)
        ShowWaveform();
    canvas->m_memoRole = c.role;
    canvas->m_displayMode = c.mode;
    canvas->m_resultKind = c.resultKind;
    if (c.shapes) {
        // Both shapes belong to memo 4. The click points below lie two pixels inside each shape's
        // corner, and (100, 70) lies clear of both.
        AddShape("title", {10, 10}, 4, 0);
        AddShape("item", {200, 40}, 4, 1);
    }
    if (c.resized)
        ResizeWithoutRedraw();
    const wxPoint at = c.click == Click::Title ? wxPoint(12, 12) : c.click == Click::Item ? wxPoint(202, 42) : wxPoint(100, 70);
    EXPECT_EQ(Describe(canvas->BuildPopupMenu(at).get()), c.items);
}

// A resized canvas offers only 14, whatever was clicked. Deleting (2) appears only in the picture
// mode, and the single spectrum offers 22 on an empty spot only while it has no shapes.
INSTANTIATE_TEST_SUITE_P(
    States, CanvasPopupMenu,
    ::testing::Values(
        PopupCase{"waveform", 0, 0, 2, 0, Click::Empty, false, "12 13 | 20 21 | 22"},
        PopupCase{"waveformResized", 0, 0, 2, 0, Click::Empty, true, "14"},
        PopupCase{"overviewEmpty", 1, 0, 2, 2, Click::Empty, false, "9"},
        PopupCase{"overviewMark", 1, 0, 2, 2, Click::Title, false, "3 | 10 11"},
        PopupCase{"overviewResized", 1, 0, 2, 2, Click::Title, true, "14"},
        PopupCase{"spectrumTitle", 1, 1, 2, 2, Click::Title, false, "5 6 | 1 | 7 | 23 24 25"},
        PopupCase{"spectrumItem", 1, 1, 2, 2, Click::Item, false, "none"},
        PopupCase{"spectrumEmptyNoShapes", 1, 1, 2, 0, Click::Empty, false, "12 13 16 17 | 4 | 15 | 22 | 26"},
        PopupCase{"spectrumEmptyWithShapes", 1, 1, 2, 2, Click::Empty, false, "12 13 16 17 | 4 | 15 | 26"},
        PopupCase{"pictureTitle", 1, 2, 2, 2, Click::Title, false, "5 6 | 1 2 | 23 24 25"},
        PopupCase{"pictureItem", 1, 2, 2, 2, Click::Item, false, "1 2"},
        PopupCase{"pictureRecoveryShown", 1, 2, 2, 2, Click::Empty, false, "0 | 15 | 18 16 17 | 4 | 27 | 26"},
        PopupCase{"pictureStandardShown", 1, 2, 1, 0, Click::Empty, false, "0 | 15 | 19 16 17 | 4 | 27 | 26"},
        PopupCase{"pictureResized", 1, 2, 2, 2, Click::Item, true, "14"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasMouse, popupItemsCarryTheirLabels)
{
    // There are 27 labels for ids 0 to 27 because no menu offers 8; it exists only as a command.
    // The ampersands are part of the comparison, so a lost keyboard mnemonic fails as well.
    const std::pair<int, const char*> expected[] = {
        {0, "&メモ追加"},
        {1, "&このメモを編集"},
        {2, "このメモを削除"},
        {3, "&このメモを表示"},
        {4, "&最後のメモに戻る"},
        {5, "&次のメモを表示"},
        {6, "&前のメモを表示"},
        {7, "&画面内の全てのメモを表示"},
        {9, "&リストを時間順に並べ直す"},
        {10, "&このメモをリストの最初に移動する"},
        {11, "&このメモをリストの最後に移動する"},
        {12, "&再生"},
        {13, "&停止"},
        {14, "&再描画"},
        {15, "&メモを保存"},
        {16, "&スクリプトを一時的に表示"},
        {17, "&スクリプトを一時的に非表示"},
        {18, "&標準（ハミング窓の使用）の結果を表示する"},
        {19, "&回復処理（広帯域位相を使用）の結果を表示する"},
        {20, "&範囲指定"},
        {21, "&範囲解除"},
        {22, "&時間-周波数表示"},
        {23, "優先度を 高 に設定"},
        {24, "優先度を 中 に設定"},
        {25, "優先度を 低 に設定"},
        {26, "優先度 集計"},
        {27, "&ピッチ（音高）抽出"},
    };
    // Gather the labels from every popup state.
    std::map<int, std::string> seen;
    // Skips states without a menu. A label seen again replaces the earlier one, so the map keeps
    // one entry per id.
    auto collect = [&](const wxPoint& at) {
        if (auto menu = canvas->BuildPopupMenu(at))
            for (const wxMenuItem* item : menu->GetMenuItems())
                if (!item->IsSeparator())
                    seen[item->GetId()] = U8(item->GetItemLabel());
    };
    // Walks through the states until each id has turned up: the waveform gives 12, 13 and 20 to
    // 22, the overview 3 and 9 to 11, and the mode and kind loop the rest except 14.
    ShowWaveform();
    collect({100, 70});
    ShowMemoCanvas(0);
    AddShape("mark", {10, 10}, 4, 0);
    collect({12, 12});
    collect({100, 70});
    for (int mode : {1, 2})
        for (int kind : {1, 2}) {
            canvas->m_displayMode = mode;
            canvas->m_resultKind = kind;
            collect({12, 12});
            collect({100, 70});
        }
    canvas->ClearShapes();
    canvas->m_displayMode = 1;
    collect({100, 70});
    // Must come last, because from here on the canvas offers nothing but 14.
    ResizeWithoutRedraw();
    collect({100, 70});
    // Equal sizes rule out an unlisted id, provided that each listed one was seen. The loop checks
    // that: a missing id yields an empty string, which matches no label.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (const auto& [id, label] : expected)
        EXPECT_EQ(seen[id], label) << id;
}

struct ResizedCase {
    const char* name;
    int role, mode;
    // The memo canvases report the size change in the log; the waveform canvas just offers the
    // redraw.
    bool logs;
};

class CanvasRightClickAfterResize : public CanvasMouse, public ::testing::WithParamInterface<ResizedCase> {};

TEST_P(CanvasRightClickAfterResize, offersOnlyRedraw)
{
    const ResizedCase& c = GetParam();
    ShowWaveform();
    canvas->m_memoRole = c.role;
    canvas->m_displayMode = c.mode;
    AddShape("title", {10, 10}, 4, 0);
    ResizeWithoutRedraw();
    // Choosing the single entry follows the whole path from right click through menu and command
    // to the listener.
    canvas->answer = 14;
    Mouse(wxEVT_RIGHT_DOWN, 12, 12);
    EXPECT_EQ(canvas->popups, 1);
    EXPECT_EQ(canvas->offered, "14");
    EXPECT_EQ(listener.calls, std::vector<std::string>{"Redraw"});
    EXPECT_EQ(log.lines, c.logs ? std::vector<std::string>{kSizeChanged} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Canvases, CanvasRightClickAfterResize,
                         ::testing::Values(ResizedCase{"waveform", 0, 0, false}, ResizedCase{"overview", 1, 0, true},
                                           ResizedCase{"main", 1, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasMouse, rightClickOnTheMainCanvasRemembersThePositionForTheCommand)
{
    ShowMemoCanvas(2);
    AddShape("title", {10, 10}, 4, 0);
    // The click stores its position in m_popupPos, and command 23 uses it to find the shape and
    // thus memo 4. The command then resets the position to (-1, -1).
    canvas->answer = 23;
    Mouse(wxEVT_RIGHT_DOWN, 12, 12);
    EXPECT_EQ(canvas->offered, "5 6 | 1 2 | 23 24 25");
    EXPECT_EQ(listener.calls, std::vector<std::string>{"SetMemoPriority 4 0"});
    EXPECT_EQ(canvas->m_popupPos, wxPoint(-1, -1));
}

TEST_F(CanvasMouse, rightClickOnAnItemOfTheSingleSpectrumOpensNoPopup)
{
    ShowMemoCanvas(1);
    AddShape("title", {10, 10}, 4, 0);
    AddShape("item", {200, 40}, 4, 1);
    Mouse(wxEVT_RIGHT_DOWN, 202, 42);
    EXPECT_EQ(canvas->popups, 0);
}

TEST_F(CanvasMouse, overviewRemembersOnlyAClickOnAMark)
{
    ShowMemoCanvas(0);
    AddShape("mark", {10, 10}, 4, 0);
    // `answer` is still wxID_NONE, so no command runs and uses up the position. That is what makes
    // the stored value visible here.
    Mouse(wxEVT_RIGHT_DOWN, 100, 70);
    EXPECT_EQ(canvas->offered, "9");
    EXPECT_EQ(canvas->m_popupPos, wxPoint(-1, -1));
    Mouse(wxEVT_RIGHT_DOWN, 12, 12);
    EXPECT_EQ(canvas->offered, "3 | 10 11");
    EXPECT_EQ(canvas->m_popupPos, wxPoint(12, 12));
}

// --- popup commands ---

struct CommandCase {
    int id;
    const char* call;
};

class CanvasPopupCommand : public CanvasMouse, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CanvasPopupCommand, callsItsListenerOperation)
{
    ShowMemoCanvas(2);
    AddShape("item", {40, 40}, 7, 3);
    // Stands in for the right click: the point lies inside the shape, so commands that need a memo
    // find id 7 and index 3.
    canvas->m_popupPos = wxPoint(45, 45);
    canvas->RunPopupCommand(GetParam().id);
    EXPECT_EQ(listener.calls, std::vector<std::string>{GetParam().call});
    EXPECT_TRUE(log.lines.empty());
}

// Commands 0 and 2 are absent because they open a dialog and have tests of their own. The three
// priority commands pass id - 23, so 23 (high) becomes 0 and 25 (low) becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Commands, CanvasPopupCommand,
    ::testing::Values(CommandCase{1, "EditMemo 7 3"}, CommandCase{3, "ShowMemoAndPlay 7"},
                      CommandCase{4, "ShowLastMemo"}, CommandCase{5, "ShowNextMemo 7"},
                      CommandCase{6, "ShowPrevMemo 7"}, CommandCase{7, "ComputeMemoView 7"},
                      CommandCase{8, "UpdateParamMemo 7"}, CommandCase{9, "SortMemosByTime"},
                      CommandCase{10, "MoveMemoFirst 7"}, CommandCase{11, "MoveMemoLast 7"},
                      CommandCase{12, "PlayRange"}, CommandCase{13, "StopSound"}, CommandCase{14, "Redraw"},
                      CommandCase{15, "SaveMemosCommand"}, CommandCase{16, "ShowScriptTemporarily"},
                      CommandCase{17, "HideScriptTemporarily"}, CommandCase{18, "ShowStandardResult"},
                      CommandCase{19, "ShowRecoveryResult"}, CommandCase{20, "ZoomToPlayRange"},
                      CommandCase{21, "ResetSectionView"}, CommandCase{22, "ComputeView"},
                      CommandCase{23, "SetMemoPriority 7 0"}, CommandCase{24, "SetMemoPriority 7 1"},
                      CommandCase{25, "SetMemoPriority 7 2"}, CommandCase{26, "TallyPriorities"},
                      CommandCase{27, "ExtractPitch"}));

class CanvasPositionCommand : public CanvasMouse, public ::testing::WithParamInterface<int> {};

TEST_P(CanvasPositionCommand, withoutAShapeThereLogsThatNoMemoWasFound)
{
    ShowMemoCanvas(2);
    AddShape("item", {40, 40}, 7, 3);
    // A valid position with no shape under it. This gets a log message, unlike a position that is
    // not set, which the next test expects to pass in silence.
    canvas->m_popupPos = wxPoint(300, 70);
    canvas->RunPopupCommand(GetParam());
    EXPECT_EQ(log.lines, std::vector<std::string>{"メモが見つかりませんでした。"});
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(canvas->m_popupPos, wxPoint(-1, -1));
}

TEST_P(CanvasPositionCommand, usesThePositionOnlyOnce)
{
    ShowMemoCanvas(2);
    AddShape("item", {40, 40}, 7, 3);
    canvas->m_popupPos = wxPoint(45, 45);
    // The first run uses up the position. Command 2 would open its confirmation dialog here, so
    // command 1 takes its turn.
    canvas->RunPopupCommand(GetParam() == 2 ? 1 : GetParam());
    listener.calls.clear();
    canvas->RunPopupCommand(GetParam());
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_TRUE(log.lines.empty());
}

// These commands look up a shape at the position. Command 0 also uses the position but needs no
// shape there, so it is left out.
INSTANTIATE_TEST_SUITE_P(Ids, CanvasPositionCommand, ::testing::Values(1, 2, 3, 5, 6, 7, 8, 10, 11, 23, 24, 25));

struct AddMemoCase {
    const char* name;
    const char* text;
    int button;
    const char* call;  // nullptr: cancelled
};

class CanvasAddMemo : public CanvasMouse, public ::testing::WithParamInterface<AddMemoCase> {};

TEST_P(CanvasAddMemo, asksForTheTextFirst)
{
    const AddMemoCase& c = GetParam();
    ShowMemoCanvas(2);
    // x and y differ so that swapped coordinates would show in the recorded call.
    canvas->m_popupPos = wxPoint(45, 50);
    // The dialog is answered by a hook instead of being displayed. The macro also fails the test
    // if the expected dialog never opens.
    wxTEST_DIALOG(canvas->RunPopupCommand(0), wxExpectModal<wxTextEntryDialog>(W(c.text), c.button));
    if (c.call) {
        EXPECT_EQ(listener.calls, std::vector<std::string>{c.call});
        EXPECT_TRUE(log.lines.empty());
    } else {
        EXPECT_TRUE(listener.calls.empty());
        // Confirming an empty text ends here as well: it counts as cancelling, with the same
        // message.
        EXPECT_EQ(log.lines, std::vector<std::string>{"メモの追加を中断します。"});
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CanvasAddMemo,
                         ::testing::Values(AddMemoCase{"ok", "母音の長さ", wxID_OK, "AddMemoAt 45 50 母音の長さ"},
                                           AddMemoCase{"cancel", "ignored", wxID_CANCEL, nullptr},
                                           AddMemoCase{"okEmpty", "", wxID_OK, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers the delete confirmation after checking what it asks.
class ExpectDeleteConfirmation : public wxExpectModalBase<wxMessageDialog, ExpectDeleteConfirmation> {
public:
    ExpectDeleteConfirmation(const wxString& message, int answer) : m_message(message), m_answer(answer) {}

protected:
    // Called in place of showing the dialog; the returned value is what the canvas receives as the
    // user's answer.
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), m_message);
        EXPECT_EQ(dlg->GetCaption(), "confirm");
        const long style = dlg->GetMessageDialogStyle();
        EXPECT_TRUE(style & wxYES_NO);
        // With No as the default button, a stray Enter key does not delete anything.
        EXPECT_TRUE(style & wxNO_DEFAULT);
        EXPECT_TRUE(style & wxICON_INFORMATION);
        return m_answer;
    }

private:
    wxString m_message;
    int m_answer;
};

struct DeleteCase {
    const char* name;
    // Index 0 is the title and stands for the whole memo, hence the question about all memos on
    // screen. Any other index asks about that single item.
    int index;
    const char* message;
    int answer;
    const char* call;  // nullptr: nothing deleted
};

class CanvasDeleteMemo : public CanvasMouse, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(CanvasDeleteMemo, deletesOnlyOnYes)
{
    const DeleteCase& c = GetParam();
    ShowMemoCanvas(2);
    AddShape("memo", {40, 40}, 7, c.index);
    canvas->m_popupPos = wxPoint(45, 45);
    wxTEST_DIALOG(canvas->RunPopupCommand(2), ExpectDeleteConfirmation(W(c.message), c.answer));
    EXPECT_EQ(listener.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
}

// The two blanks at the end of the title question are part of the text, as the message is compared
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Answers, CanvasDeleteMemo,
    ::testing::Values(DeleteCase{"itemYes", 3, "このメモを削除", wxID_YES, "DeleteMemo 7 3"},
                      DeleteCase{"itemNo", 3, "このメモを削除", wxID_NO, nullptr},
                      DeleteCase{"titleYes", 0, "画面に表示されている全てのメモを削除  ", wxID_YES, "DeleteMemo 7 0"},
                      DeleteCase{"titleNo", 0, "画面に表示されている全てのメモを削除  ", wxID_NO, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasMouse, menuEventReachesTheCommand)
{
    // Enters through the menu event instead of calling RunPopupCommand() directly, which checks
    // that the id is passed on. Command 22 works without a stored position.
    wxCommandEvent event(wxEVT_MENU, 22);
    event.SetEventObject(canvas);
    canvas->ProcessWindowEvent(event);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"ComputeView"});
}

// --- dragging shapes ---

class CanvasShapeDrag : public CanvasMouse {
protected:
    void SetUp() override
    {
        CanvasMouse::SetUp();
        // The drag captures the mouse and draws an image over the window, so these tests show the
        // frame and let it settle first.
        frame->Show();
        guitest::Pump(std::chrono::milliseconds(20));
        ShowMemoCanvas(2);
        shape = AddShape("title", {100, 30}, 4, 0);
    }
    DragShape* shape = nullptr;
};

TEST_F(CanvasShapeDrag, twoPixelsOrLessIsNoDrag)
{
    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    // Two pixels in each direction is the largest movement that still counts as a click.
    Mouse(wxEVT_MOTION, 107, 37, true);
    Mouse(wxEVT_LEFT_UP, 107, 37);
    EXPECT_EQ(shape->m_position, wxPoint(100, 30));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(canvas->m_dragState, 0);
    // The shape is not left behind as the dragged one (which is not drawn).
    EXPECT_EQ(canvas->m_draggedShape, nullptr);
    EXPECT_TRUE(shape->m_visible);
}

TEST_F(CanvasShapeDrag, dropMovesTheShapeAndSavesThePositions)
{
    // The press lies 5 pixels right of and below the shape's corner. That offset has to survive
    // the drag, or the shape would jump to the pointer.
    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    Mouse(wxEVT_MOTION, 120, 40, true);
    ASSERT_EQ(canvas->m_dragState, 2);
    // The drag image stands in for the shape, which is hidden until the drop.
    EXPECT_FALSE(shape->m_visible);
    Mouse(wxEVT_MOTION, 150, 45, true);
    Mouse(wxEVT_LEFT_UP, 155, 50);
    // The shape moves by the distance from press to release: 100 + (155 - 105) and 30 + (50 - 35).
    // The motion events in between do not add to it.
    EXPECT_EQ(shape->m_position, wxPoint(150, 45));
    EXPECT_TRUE(shape->m_visible);
    EXPECT_EQ(canvas->m_draggedShape, nullptr);
    EXPECT_EQ(canvas->m_dragImage, nullptr);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"SaveMemoPositions"});
}

// A shape whose drag image is the text "test string." moves the same way.
TEST_F(CanvasShapeDrag, aShapeDraggedAsTextMovesToo)
{
    // Set before the press, so that it is in force when the drag image is made.
    shape->m_dragKind = 2;
    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    Mouse(wxEVT_MOTION, 120, 40, true);
    ASSERT_EQ(canvas->m_dragState, 2);
    ASSERT_NE(canvas->m_dragImage, nullptr);
    Mouse(wxEVT_LEFT_UP, 155, 50);
    EXPECT_EQ(shape->m_position, wxPoint(150, 45));
    EXPECT_TRUE(shape->m_visible);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"SaveMemoPositions"});
}

TEST_F(CanvasShapeDrag, dropLeftOfTheCanvasKeepsTheOldPlace)
{
    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    Mouse(wxEVT_MOTION, 80, 35, true);
    ASSERT_EQ(canvas->m_dragState, 2);
    // The drop would put the shape at x = -15. It returns to its old place, yet the positions are
    // saved once all the same.
    Mouse(wxEVT_LEFT_UP, -10, 35);
    EXPECT_EQ(shape->m_position, wxPoint(100, 30));
    EXPECT_TRUE(shape->m_visible);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"SaveMemoPositions"});
}

// Another program takes the pointer away in the middle of a drag: the drag
// ends where it is, the shape shows again at its old place, nothing is
// saved, and the next drag works as usual.
TEST_F(CanvasShapeDrag, lostCaptureEndsTheDragWithoutMovingTheShape)
{
    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    Mouse(wxEVT_MOTION, 120, 40, true);
    ASSERT_EQ(canvas->m_dragState, 2);
    if (canvas->HasCapture())
        canvas->ReleaseMouse();  // the capture is already gone when this is reported
    wxMouseCaptureLostEvent lost(canvas->GetId());
    lost.SetEventObject(canvas);
    canvas->ProcessWindowEvent(lost);
    EXPECT_EQ(canvas->m_dragState, 0);
    EXPECT_EQ(canvas->m_dragImage, nullptr);
    EXPECT_EQ(canvas->m_draggedShape, nullptr);
    EXPECT_TRUE(shape->m_visible);

    // The button may still be down after the loss. These late events must not revive the drag or
    // move the shape.
    Mouse(wxEVT_MOTION, 150, 45, true);
    Mouse(wxEVT_LEFT_UP, 155, 50);
    EXPECT_EQ(shape->m_position, wxPoint(100, 30));
    EXPECT_TRUE(listener.calls.empty());

    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    Mouse(wxEVT_MOTION, 150, 45, true);
    Mouse(wxEVT_LEFT_UP, 155, 50);
    EXPECT_EQ(shape->m_position, wxPoint(150, 45));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"SaveMemoPositions"});
}

// The memo's shapes are rebuilt while a shape is being dragged: the drag
// ends with them, gives the pointer back, and the release that follows
// moves and saves nothing.
TEST_F(CanvasShapeDrag, clearingTheShapesEndsTheDrag)
{
    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    Mouse(wxEVT_MOTION, 120, 40, true);
    ASSERT_EQ(canvas->m_dragState, 2);
    canvas->ClearShapes();
    EXPECT_TRUE(canvas->m_shapes.empty());
    EXPECT_EQ(canvas->m_dragState, 0);
    EXPECT_EQ(canvas->m_dragImage, nullptr);
    // A capture left behind would keep sending all mouse input to the canvas.
    EXPECT_FALSE(canvas->HasCapture());

    Mouse(wxEVT_MOTION, 150, 45, true);
    Mouse(wxEVT_LEFT_UP, 155, 50);
    EXPECT_TRUE(listener.calls.empty());

    // ClearShapes() deleted the shape made in SetUp(), so `shape` must not be used from here on.
    // The new one shows that no state of the broken drag remains.
    DragShape* fresh = AddShape("title", {100, 30}, 4, 0);
    Mouse(wxEVT_LEFT_DOWN, 105, 35);
    Mouse(wxEVT_MOTION, 150, 45, true);
    Mouse(wxEVT_LEFT_UP, 155, 50);
    EXPECT_EQ(fresh->m_position, wxPoint(150, 45));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"SaveMemoPositions"});
}

TEST_F(CanvasShapeDrag, pressOutsideAnyShapeStartsNothing)
{
    Mouse(wxEVT_LEFT_DOWN, 300, 70);
    Mouse(wxEVT_MOTION, 330, 70, true);
    Mouse(wxEVT_LEFT_UP, 330, 70);
    EXPECT_EQ(canvas->m_dragState, 0);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_NE(canvas->m_archbitmap, nullptr);  // the snapshot is taken on every press
}

}  // namespace
