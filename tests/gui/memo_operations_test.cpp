// The memo operations on the real main window: adding titles and items,
// drawing them on the time-frequency picture, stepping under the priority
// filter, searching, deleting, reordering, priorities and the drop of a
// dragged shape.
#include <atomic>
#include <thread>

#include <wx/dcmemory.h>

#include "GuiTest.h"
#include "app/IdList.h"
#include "app/MyApp.h"
#include "canvas/gui/myCanvasPanel.h"
#include "memo/CArchMemo.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

// Decodes the literal explicitly as UTF-8, so Japanese titles do not depend on the locale of the
// machine. U8 goes the other way, which lets labels and records be compared as plain std::string.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }
std::string U8(const wxString& s) { return std::string(s.utf8_str()); }

// A copy of the shape fields the tests compare. The defaulted equality takes in all five, so a
// single comparison of two vectors checks labels, identifiers, priorities, places and drawing
// order together.
struct ShapeView {
    std::string label;
    int memoId, index, priority;
    wxPoint position;
    bool operator==(const ShapeView&) const = default;
};

// GoogleTest picks this up to print a shape when a comparison fails; without it the report would
// show raw bytes.
std::ostream& operator<<(std::ostream& out, const ShapeView& s)
{
    return out << "{" << s.label << " id " << s.memoId << " index " << s.index << " priority " << s.priority << " at "
               << s.position.x << "," << s.position.y << "}";
}

// Takes a snapshot in the canvas's own list order. Later changes to the canvas do not touch it,
// and the sorting test relies on the order being kept.
std::vector<ShapeView> Shapes(const myCanvasPanel* canvas)
{
    std::vector<ShapeView> shapes;
    for (const auto& s : canvas->GetShapes())
        shapes.push_back({U8(s->m_label), s->m_memoId, s->m_memoIndex, s->m_shapePriority, s->m_position});
    return shapes;
}

// Tests call Load first, since it starts the window that the other helpers reach through `frame`.
// Helpers that add memos or compute pictures act on that one window and its store.
class MemoWindow : public FrameFixture {
protected:
    // Two seconds of the bundled speech: short runs of the picture.
    void Load()
    {
        m_dir = MakeTempDir();
        m_wav = m_dir + "/talk.wav";
        CutWav(SourceDir() + "/samples/talk.wav", m_wav, 2 * 44100);
        StartWith(wxString::FromUTF8(m_wav));
        // Later tests count on exactly 88200 samples, for instance when they check the section
        // length stored with a memo.
        ASSERT_EQ(frame->m_wavePara->m_totalLength, 2 * 44100);
    }
    // Counts whole lines equal to the text over the entire log, so a repeated message can be told
    // from an earlier one by comparing counts.
    int Count(const std::string& line)
    {
        const auto lines = LogLines(*frame);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // `before` must be counted before the computation is started. With one finished run in the log
    // it is 1, and the wait ends when the second end line appears.
    void WaitForPicture(int before)
    {
        ASSERT_TRUE(WaitFor([&] { return Count("時間-周波数表示処理を終了しました。") > before; },
                            std::chrono::seconds(120)));
        // The end line alone does not show that the lock has been released, so that is waited for
        // separately before the test goes on.
        ASSERT_TRUE(WaitFor([] { return ComputationLockIsFree(); }));
        ASSERT_EQ(frame->m_canvasPanel->m_displayMode, 2);
    }
    // The time-frequency picture of the present frame (the popup's command).
    void ComputePicture()
    {
        // Counted ahead of the call, so that the end line of this run is certain to raise the
        // count above it.
        const int before = Count("時間-周波数表示処理を終了しました。");
        frame->ComputeView();
        WaitForPicture(before);
    }
    // Adds a memo as the popup command does and leaves it, as a move of the
    // view would.
    void AddLeftMemo(const char* title)
    {
        frame->AddMemoAt(100, 100, W(title));
        // While a memo is current, the next text would become one of its items. Leaving it makes
        // the next AddMemoAt start a new memo. Only the main canvas is cleared afterwards; the
        // overview keeps its marks.
        frame->LeaveCurrentMemo();
        frame->m_canvasPanel->ClearShapes();
    }
    // Hands the event straight to the canvas and returns when it has been handled, so the result
    // can be checked on the next line. Coordinates are not clipped: a negative x stands for a
    // point left of the canvas.
    void Mouse(wxEventType type, int x, int y, bool leftHeld = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        // wxMouseEvent reports a motion as dragging only if a button is marked as held, hence
        // `leftHeld` for the moves between press and release.
        event.m_leftDown = leftHeld;
        event.SetEventObject(frame->m_canvasPanel);
        frame->m_canvasPanel->ProcessWindowEvent(event);
    }
    // Must be read right after the action it checks, as any later line replaces it. The log must
    // hold at least one line.
    std::string LastLog() { return LogLines(*frame).back(); }
    void TearDown() override
    {
        // A test can leave early through a failed assertion with a computation still running, so
        // its end is awaited before the base class tears the window down. `frame` is null when
        // there is no window left to wait for.
        if (frame)
            WaitFor([] { return ComputationLockIsFree(); });
        FrameFixture::TearDown();
    }
    // Returns the live store, not a copy: a test that writes through it changes what the window
    // works on.
    CMemoStore& Store() { return frame->m_memoStore; }
    std::string m_dir, m_wav;
};

TEST_F(MemoWindow, firstTextIsTheTitleAndLaterOnesAreItems)
{
    Load();
    ComputePicture();
    myCanvasPanel* main = frame->m_canvasPanel;
    const wxSize size = main->GetClientSize();

    frame->AddMemoAt(120, 90, "vowel");
    EXPECT_EQ(LastLog(), "vowel : [題]として追加します。");
    frame->AddMemoAt(200, 150, "F2");
    EXPECT_EQ(LastLog(), "F2 : 既に[題]がありますので<項目>として追加します。");
    frame->AddMemoAt(260, 40, "burst");
    // An empty text is refused with a message and adds no record: the list below still holds three
    // entries.
    frame->AddMemoAt(10, 10, "");
    EXPECT_EQ(LastLog(), "メモが空です。");

    ASSERT_EQ(Store().Count(), 1);
    EXPECT_EQ(frame->m_currentMemo, 0);
    const CMemoStore::TermList& terms = Store().m_termLists[0];
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms[0].m_memoText, "vowel");
    EXPECT_FLOAT_EQ(terms[0].m_xRatio, 120.0f / size.x);
    EXPECT_FLOAT_EQ(terms[0].m_yRatio, 90.0f / size.y);
    // The expected frequency depends on the window's height, so it is worked out from the ratio
    // with the range 0 to 8000 instead of being written as a number.
    EXPECT_EQ(terms[0].m_freq, memo::FreqAtRatio(0, 8000, 90.0f / size.y));
    EXPECT_EQ(terms[1].m_index, 1);
    EXPECT_EQ(terms[2].m_index, 2);
    EXPECT_EQ(Store().m_paramMemos[0].m_memoText, U8(frame->m_confirmedParamText));
    EXPECT_EQ(Store().m_paramMemos[0].m_sectionLength, 2 * 44100);

    // Title and items on the picture, the first memo's mark at the top of
    // the overview where its frame starts.
    EXPECT_EQ(Shapes(main), (std::vector<ShapeView>{{"vowel", 0, 0, 0, {120, 90}},
                                                    {"F2", 0, 1, 0, {200, 150}},
                                                    {"burst", 0, 2, 0, {260, 40}}}));
    EXPECT_EQ(Shapes(frame->m_canvasPanelSub), (std::vector<ShapeView>{{"▲", 0, 0, 0, {0, 0}}}));
    EXPECT_EQ(Store().m_titleSubMemos[0].m_yRatio, 0.0f);

    // The labels are drawn in the colour of high priority.
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The inner scope ends the life of the DC, which releases the bitmap before ConvertToImage
        // reads it. The black background ensures that any red found later comes from the labels.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        main->DrawShapes(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    int red = 0;
    // Scans 30 by 20 pixels from the top left corner of "F2" at (200, 150). Glyph shapes vary with
    // the font, so only more than five pure red pixels are asked for.
    for (int y = 150; y < 170; ++y)
        for (int x = 200; x < 230; ++x)
            red += image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 ? 1 : 0;
    EXPECT_GT(red, 5);
}

// In single-spectrum mode an item is stored but gets no shape; it is drawn
// once the picture of the memo is computed (here by stepping to the memo
// with the picture included, which holds the computation lock until the
// picture is done).
TEST_F(MemoWindow, itemOfTheSpectrumViewIsDrawnWhenThePictureReturns)
{
    Load();
    myCanvasPanel* main = frame->m_canvasPanel;
    // Load computes no picture, so the window is still in single-spectrum mode here, which the
    // missing item shape depends on.
    ASSERT_EQ(main->m_displayMode, 1);
    const wxSize size = main->GetClientSize();
    frame->AddMemoAt(size.x / 2, size.y / 4, "title");
    frame->AddMemoAt(size.x / 4, size.y / 2, "item");
    ASSERT_EQ(Store().m_termLists[0].size(), 2u);
    EXPECT_EQ(Shapes(main).size(), 1u);

    frame->m_containSsft->SetValue(true);
    const int before = Count("時間-周波数表示処理を終了しました。");
    frame->ShowNextMemo(0);
    // The window is no longer busy although the computation still holds the lock, so `m_busy`
    // alone cannot tell that the picture is finished.
    EXPECT_FALSE(frame->m_busy);
    EXPECT_FALSE(ComputationLockIsFree());
    WaitForPicture(before);
    EXPECT_EQ(frame->m_currentMemo, 0);
    // The places are rebuilt from the stored ratios and must come back to the same whole pixels,
    // for the title as well as for the item that had no shape.
    EXPECT_EQ(Shapes(main), (std::vector<ShapeView>{{"title", 0, 0, 0, {size.x / 2, size.y / 4}},
                                                    {"item", 0, 1, 0, {size.x / 4, size.y / 2}}}));
}

// An image or script reference never becomes a title; a text that merely
// contains the key does.
TEST_F(MemoWindow, referenceAtTheStartGetsATitleMadeForIt)
{
    Load();
    frame->AddMemoAt(70, 80, "[ImageMemo]=face.png");
    EXPECT_EQ(Store().m_termLists[0][0].m_memoText, "Create by Larkspan for ImageMemo");
    // The made title takes entry 0 and the reference follows as its first item, so one call adds
    // two records.
    EXPECT_EQ(Store().m_termLists[0][1].m_memoText, "[ImageMemo]=face.png");
    // The made title stands at x = 5 whatever the click; the 70 passed in is not used for it.
    EXPECT_FLOAT_EQ(Store().m_termLists[0][0].m_xRatio, 5.0f / frame->m_canvasPanel->GetClientSize().x);
    frame->LeaveCurrentMemo();
    frame->AddMemoAt(70, 80, "[EslScript]=1 2 3");
    EXPECT_EQ(Store().m_termLists[1][0].m_memoText, "Create by Larkspan for EslScript");
    frame->LeaveCurrentMemo();
    frame->AddMemoAt(70, 80, "see [ImageMemo]=face.png");
    EXPECT_EQ(Store().m_termLists[2].size(), 1u);
    EXPECT_EQ(Store().m_termLists[2][0].m_memoText, "see [ImageMemo]=face.png");
}

// Records without a shape cannot take a new place, and marks out of step
// with the memos cannot be put back: both are reported.
TEST_F(MemoWindow, placesThatCannotBeKeptAreReported)
{
    Load();
    frame->AddMemoAt(50, 50, "title");
    frame->AddMemoAt(60, 60, "item without shape");  // spectrum view: no shape
    // There are two records here but a single shape, so one record has no place to read back.
    frame->SaveMemoPositions();
    EXPECT_EQ(LastLog(), "メモの位置が保存されない可能性があります。");
    EXPECT_EQ(Count("メモの位置が保存されない可能性があります。"), 1);

    // Empties the overview's list behind the store's back: one memo remains with no mark to match
    // it. Restoring and sorting both have to notice the difference.
    frame->m_canvasPanelSub->m_shapes.clear();
    SendCommand(*frame, ID_RESTORE, wxEVT_BUTTON);
    EXPECT_TRUE(HasLogLine(*frame, "メモの位置が回復されない可能性があります。"));
    frame->SortMemosByTime();
    EXPECT_EQ(LastLog(), "メモに内部的な不整合がありました。");
}

TEST_F(MemoWindow, steppingWithOneMemoSelectsItAgainUnlessTheFilterExcludesIt)
{
    Load();
    frame->AddMemoAt(50, 50, "only");
    // The memo stays current, but its shape is gone, so the shape checked below can only come from
    // ShowNextMemo.
    frame->m_canvasPanel->ClearShapes();
    frame->ShowNextMemo(0);
    EXPECT_EQ(frame->m_currentMemo, 0);
    // The title centred at three quarters of the height.
    const auto shapes = Shapes(frame->m_canvasPanel);
    ASSERT_EQ(shapes.size(), 1u);
    const wxSize size = frame->m_canvasPanel->GetClientSize();
    const wxSize picture = frame->m_canvasPanel->GetShapes().front()->m_image.GetSize();
    // Half the label's own size is taken off to centre it. A canvas of 800 by 400 with a label of
    // 40 by 20 gives (380, 290).
    EXPECT_EQ(shapes[0].position, wxPoint(size.x / 2 - picture.x / 2, 3 * size.y / 4 - picture.y / 2));
    EXPECT_FALSE(HasLogLine(*frame, "memo not found."));

    // The filter admits priorities up to its selected entry. Entry 0 shuts out priority 1, and
    // selecting entry 1 below lets the memo in again.
    frame->SetMemoPriority(0, 1);
    frame->ShowPrevMemo(0);
    EXPECT_EQ(LastLog(), "memo not found.");
    EXPECT_FALSE(frame->m_busy);
    frame->m_priorlimit->SetSelection(1);
    frame->ShowPrevMemo(0);
    // The earlier failure line would still be last if nothing were logged, so this also requires
    // the successful step to log something.
    EXPECT_NE(LastLog(), "memo not found.");
}

TEST_F(MemoWindow, filterExcludingEveryMemoChangesNothing)
{
    Load();
    AddLeftMemo("one");
    AddLeftMemo("two");
    frame->SetMemoPriority(0, 1);
    frame->SetMemoPriority(1, 1);
    frame->MoveFrame(300);
    // Read back after the move instead of assuming 300, so the later comparison only asks whether
    // the view stayed where it was.
    const int32_t offset = frame->m_wavePara->m_frameOffset;
    SendCommand(*frame, ID_NEXT_MEMO);  // no memo is current
    EXPECT_EQ(LastLog(), "メモのある位置にいません。まず適当なメモを表示してください");
    frame->ShowNextMemo(0);
    EXPECT_EQ(LastLog(), "memo not found.");
    EXPECT_EQ(frame->m_currentMemo, -1);
    EXPECT_EQ(frame->m_wavePara->m_frameOffset, offset);

    frame->m_priorlimit->SetSelection(2);
    // The argument is the memo to step from, so this works without a current memo, unlike the menu
    // commands. With two memos the steps go 0 to 1, round to 0, and backwards round to 1 again.
    frame->ShowNextMemo(0);
    EXPECT_EQ(frame->m_currentMemo, 1);
    SendCommand(*frame, ID_NEXT_MEMO);
    EXPECT_EQ(frame->m_currentMemo, 0);
    SendCommand(*frame, ID_PREV_MEMO);
    EXPECT_EQ(frame->m_currentMemo, 1);
}

// The memo is shown where it was made: section, frame and parameters.
TEST_F(MemoWindow, showingAMemoMovesTheViewToItsFrame)
{
    Load();
    frame->MoveFrame(400);
    AddLeftMemo("at 400");
    frame->MoveFrame(0);
    frame->ShowMemoAndPlay(0);
    EXPECT_EQ(frame->m_wavePara->m_frameOffset, 400);
    EXPECT_EQ(frame->m_currentMemo, 0);
    // Moves the view off the memo's frame, so that a return to 400 can only be the work of
    // ShowLastMemo.
    frame->MoveFrame(10);
    frame->LeaveCurrentMemo();
    frame->ShowLastMemo();
    EXPECT_EQ(frame->m_wavePara->m_frameOffset, 400);
    EXPECT_TRUE(frame->m_decttext->GetValue().empty());
}

TEST_F(MemoWindow, searchFindsMovesOrStays)
{
    Load();
    AddLeftMemo("alpha");
    frame->AddMemoAt(100, 100, "beta");
    frame->AddMemoAt(150, 150, "gamma ray");
    // Without this, "delta" would become a third entry of "beta". The list is now alpha 0, beta 1
    // with the item "gamma ray", and delta 2, which stays current.
    frame->LeaveCurrentMemo();
    frame->m_canvasPanel->ClearShapes();
    frame->AddMemoAt(100, 100, "delta");
    ASSERT_EQ(frame->m_currentMemo, 2);

    // The line the search logs first (showing a found memo logs more).
    auto search = [&](const char* key, int id) {
        // If the log holds 12 lines before the search, its first new line is `lines[12]`. An empty
        // string is returned when nothing was logged.
        const std::size_t before = LogLines(*frame).size();
        frame->m_searchtext->SetValue(key);
        SendCommand(*frame, id, wxEVT_BUTTON);
        EXPECT_FALSE(frame->m_busy);
        const auto lines = LogLines(*frame);
        return lines.size() > before ? lines[before] : std::string();
    };
    // found in an item of another memo: the view moves there
    EXPECT_EQ(search("gamma", ID_SEARCH_RIGHT), "gamma : found.");
    EXPECT_EQ(frame->m_currentMemo, 1);
    // only the current memo has it: it stays
    EXPECT_EQ(search("gamma", ID_SEARCH_LEFT), "gamma : found, but same title. not move.");
    EXPECT_EQ(frame->m_currentMemo, 1);
    // Still 2 from the move before: a search that stays put must not record memo 1 as its own
    // predecessor.
    EXPECT_EQ(frame->m_prevMemo, 2);
    EXPECT_EQ(search("omega", ID_SEARCH_RIGHT), "omega : not found.");
    EXPECT_EQ(search("alpha", ID_SEARCH_LEFT), "alpha : found.");
    EXPECT_EQ(frame->m_currentMemo, 0);
    // Letter case counts; the filter applies.
    EXPECT_EQ(search("DELTA", ID_SEARCH_RIGHT), "DELTA : not found.");
    // The text would match exactly, but priority 2 lies beyond the filter's first entry, so the
    // memo is passed over.
    frame->SetMemoPriority(2, 2);
    EXPECT_EQ(search("delta", ID_SEARCH_RIGHT), "delta : not found.");
}

TEST_F(MemoWindow, deletingAnItemKeepsTheMemoAndDeletingTheTitleTakesItAll)
{
    Load();
    // Gives the memo under test identifier 1, so the deletions below also show that its neighbour
    // 0 is left alone.
    AddLeftMemo("other");
    // Needed for the items to get shapes; in the spectrum view there would be only the title's to
    // compare.
    ComputePicture();
    frame->AddMemoAt(100, 60, "title");
    frame->AddMemoAt(150, 90, "item 1");
    frame->AddMemoAt(200, 120, "item 2");
    ASSERT_EQ(frame->m_currentMemo, 1);

    frame->DeleteMemo(1, 1);
    // "item 2" keeps index 2 although it moves up to position 1 in the list. The index identifies
    // a record and is not renumbered after a deletion.
    EXPECT_EQ(Shapes(frame->m_canvasPanel), (std::vector<ShapeView>{{"title", 1, 0, 0, {100, 60}},
                                                                    {"item 2", 1, 2, 0, {200, 120}}}));
    ASSERT_EQ(Store().m_termLists[1].size(), 2u);
    EXPECT_EQ(Store().m_termLists[1][1].m_memoText, "item 2");
    EXPECT_EQ(frame->m_currentMemo, 1);
    EXPECT_FALSE(HasLogLine(*frame, "メモが見つかりませんでした。"));

    // Index 0 is the title, so this removes the whole memo from the store, both canvases and the
    // current selection.
    frame->DeleteMemo(1, 0);
    EXPECT_EQ(Store().Count(), 1);
    EXPECT_TRUE(Store().Aligned());
    EXPECT_EQ(Store().m_paramMemos[0].m_id, 0);
    EXPECT_TRUE(Shapes(frame->m_canvasPanel).empty());
    EXPECT_EQ(Shapes(frame->m_canvasPanelSub).size(), 1u);
    EXPECT_EQ(Shapes(frame->m_canvasPanelSub)[0].memoId, 0);
    EXPECT_EQ(frame->m_currentMemo, -1);
    EXPECT_FALSE(HasLogLine(*frame, "メモが見つかりませんでした。"));

    // Nothing of that memo is left: each kind reports it.
    frame->DeleteMemo(1, 0);
    const auto lines = LogLines(*frame);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              std::vector<std::string>(4, "メモが見つかりませんでした。"));
}

TEST_F(MemoWindow, sortByTimeMovesTheMarksWithTheMemos)
{
    Load();
    for (const char* t : {"at 0.5", "first at 0.2", "second at 0.2"})
        AddLeftMemo(t);
    // Two equal times test that ties keep their old order: memos 1 and 2 stay in sequence, ahead
    // of memo 0.
    const float places[] = {0.5f, 0.2f, 0.2f};
    // Sets the times directly in the overview records, which spares moving the view to three
    // different frames.
    for (int i = 0; i < 3; ++i)
        Store().m_titleSubMemos[i].m_xRatio = places[i];
    frame->SortMemosByTime();
    EXPECT_EQ(LastLog(), "sorting memo by time");
    std::vector<std::string> titles;
    for (const auto& list : Store().m_termLists)
        titles.push_back(list.front().m_memoText);
    EXPECT_EQ(titles, (std::vector<std::string>{"first at 0.2", "second at 0.2", "at 0.5"}));
    std::vector<int> marks;
    for (const ShapeView& s : Shapes(frame->m_canvasPanelSub))
        marks.push_back(s.memoId);
    EXPECT_EQ(marks, (std::vector<int>{1, 2, 0}));

    // The arguments are identifiers, not list positions: 1, 2, 0 becomes 2, 0, 1 here and 0, 2, 1
    // after the next move. Taken as positions they would give 1, 0, 2.
    frame->MoveMemoLast(1);
    EXPECT_EQ(LastLog(), "move memo to list last.");
    frame->MoveMemoFirst(0);
    EXPECT_EQ(LastLog(), "move memo to list first.");
    marks.clear();
    for (const ShapeView& s : Shapes(frame->m_canvasPanelSub))
        marks.push_back(s.memoId);
    EXPECT_EQ(marks, (std::vector<int>{0, 2, 1}));
    // The parameter records must follow the same order as the marks, or a mark would lead to
    // another memo's parameters.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Store().m_paramMemos[i].m_id, marks[i]);
    frame->MoveMemoFirst(9);
    EXPECT_EQ(LastLog(), "メモが見つかりませんでした。");
}

TEST_F(MemoWindow, tallyOfThreeNewMemosCountsThemHigh)
{
    Load();
    for (const char* t : {"a", "b", "c"})
        AddLeftMemo(t);
    // The tally writes five lines, the total and then high, middle and low; new memos have
    // priority 0, which counts as high.
    frame->TallyPriorities();
    const auto lines = LogLines(*frame);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{"優先度 集計 : ", "メモの合計 = 3", "優先度 高 = 3", "優先度 中 = 0",
                                        "優先度 低 = 0"}));
    frame->SetMemoPriority(1, 2);
    frame->SetMemoPriority(2, 7);  // any other value is high
    frame->TallyPriorities();
    // The three memos now have priorities 0, 2 and 7, so only memo 1 is low.
    EXPECT_EQ(LastLog(), "優先度 低 = 1");
}

TEST_F(MemoWindow, priorityAndEditReplaceTheShapes)
{
    Load();
    AddLeftMemo("other");
    frame->AddMemoAt(40, 40, "title");
    frame->SetMemoPriority(1, 2);
    // The record keeps the priority as text, while the shapes hold it as a number; both have to
    // change together.
    EXPECT_EQ(Store().m_titleSubMemos[1].m_priority, "2");
    EXPECT_EQ(Shapes(frame->m_canvasPanelSub)[1].priority, 2);
    EXPECT_EQ(Shapes(frame->m_canvasPanelSub)[0].priority, 0);
    EXPECT_EQ(Shapes(frame->m_canvasPanel), (std::vector<ShapeView>{{"title", 1, 0, 2, {40, 40}}}));

    // The edit opens a modal dialog that would wait for a user. The macro answers it with the
    // given text and fails if no such dialog appears.
    wxTEST_DIALOG(frame->EditMemo(1, 0), wxExpectModal<wxTextEntryDialog>("new title"));
    EXPECT_EQ(Store().m_termLists[1][0].m_memoText, "new title");
    EXPECT_EQ(Shapes(frame->m_canvasPanel), (std::vector<ShapeView>{{"new title", 1, 0, 2, {40, 40}}}));
    wxTEST_DIALOG(frame->EditMemo(1, 0), wxExpectModal<wxTextEntryDialog>("", wxID_CANCEL));
    EXPECT_EQ(LastLog(), "メモの編集を中断します。");
    EXPECT_EQ(Store().m_termLists[1][0].m_memoText, "new title");
    // The title has no item 5, so the call must report that before any dialog opens; none is
    // expected here.
    frame->EditMemo(1, 5);
    EXPECT_EQ(LastLog(), "メモが見つかりませんでした。");

    frame->ConfirmParameters();
    frame->UpdateParamMemo(1);
    EXPECT_EQ(Store().m_paramMemos[1].m_memoText, U8(frame->m_confirmedParamText));
    frame->UpdateParamMemo(7);
    EXPECT_EQ(LastLog(), "メモが見つかりませんでした。");
}

TEST_F(MemoWindow, scriptMenusNeedACurrentMemo)
{
    Load();
    SendCommand(*frame, ID_SHOW_SCRIPT);
    EXPECT_EQ(LastLog(), "メモのある位置にいません。まず適当なメモを表示してください");
    frame->AddMemoAt(40, 40, "title");
    frame->m_nonDispScript->SetValue(true);
    SendCommand(*frame, ID_HIDE_SCRIPT);
    EXPECT_TRUE(frame->m_nonDispScript->GetValue());  // looks unchanged
    EXPECT_EQ(Shapes(frame->m_canvasPanel).size(), 1u);  // the title, centred in the spectrum view
}

TEST_F(MemoWindow, dropOutsideTheCanvasKeepsThePlace)
{
    Load();
    ComputePicture();
    frame->AddMemoAt(100, 60, "title");
    // A copy, not a reference, so that the comparison after the drop sets the old record against
    // the present one.
    const CArchMemo before = Store().m_termLists[0][0];
    const int logged = static_cast<int>(LogLines(*frame).size());

    // The press lands 5 pixels right of and below the label's corner at (100, 60), which takes
    // hold of the shape.
    Mouse(wxEVT_LEFT_DOWN, 105, 65);
    Mouse(wxEVT_MOTION, 120, 70, true);
    // Makes sure a drag is under way; otherwise the unchanged place below would prove nothing
    // about the drop.
    ASSERT_EQ(frame->m_canvasPanel->m_dragState, 2);
    Mouse(wxEVT_LEFT_UP, -20, 65);
    EXPECT_EQ(Shapes(frame->m_canvasPanel)[0].position, wxPoint(100, 60));
    EXPECT_EQ(Store().m_termLists[0][0], before);
    EXPECT_EQ(static_cast<int>(LogLines(*frame).size()), logged);

    // A drop inside moves the shape and its record, frequency included.
    Mouse(wxEVT_LEFT_DOWN, 105, 65);
    Mouse(wxEVT_MOTION, 120, 70, true);
    Mouse(wxEVT_LEFT_UP, 155, 125);
    // The grip of 5 pixels each way is subtracted from the release point: 155 - 5 = 150 and 125 -
    // 5 = 120. The motion to (120, 70) leaves no trace in the result.
    EXPECT_EQ(Shapes(frame->m_canvasPanel)[0].position, wxPoint(150, 120));
    const wxSize size = frame->m_canvasPanel->GetClientSize();
    EXPECT_FLOAT_EQ(Store().m_termLists[0][0].m_xRatio, 150.0f / size.x);
    EXPECT_EQ(Store().m_termLists[0][0].m_freq, memo::FreqAtRatio(0, 8000, 120.0f / size.y));
}

}  // namespace
