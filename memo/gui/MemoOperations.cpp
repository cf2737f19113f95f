// The memo operations of the main window: adding memos and items, editing,
// deleting, reordering, priorities.  The store and its rules are in the core
// (memo/CMemoStore.h); these handlers keep the canvases' shapes in step and
// log the outcome.
#include <wx/textdlg.h>

#include "app/MyFrame.h"
#include "memo/MemoMessages.h"
#include "memo/gui/MemoGui.h"
#include "wave/CWavPara.h"

using namespace memo_gui;

namespace {

// The shape of a term record at (x, y): an image or script excerpt item
// through the script sources, any other text as its label.
std::unique_ptr<DragShape> TermShape(MyFrame& frame, const std::string& text, wxPoint at, int memoId, int index,
                                     int priority)
{
    // The image key is tested first, so a text holding both keys becomes an image.
    std::unique_ptr<DragShape> shape;
    if (memo::Contains(text, memo::kImageMemoKey))
        shape = frame.MakeImageShape(U8(text), at.x, at.y, index, priority);
    else if (memo::Contains(text, memo::kEslScriptKey))
        shape = frame.MakeExcerptShape(U8(text), at.x, at.y, index, priority);
    else
        return LabelShape(U8(text), priority, at, memoId, index);
    // The two Make calls above are not given the memo's id, so it is set here; LabelShape sets it
    // itself.
    shape->m_memoId = memoId;
    return shape;
}

// The record of memo memoId with m_index k, or null.
CArchMemo* FindTermRecord(CMemoStore& store, int memoId, int k)
{
    // k is compared with m_index, not used as a position in the list. The pointer leads into the
    // store, so look the record up again after anything that may change the store.
    const int position = store.TermListPosition(memoId);
    if (position < 0)
        return nullptr;
    for (CArchMemo& record : store.m_termLists[position])
        if (record.m_index == k)
            return &record;
    return nullptr;
}

}  // namespace

void MyFrame::AddMemo(const wxString& text, int x, int y)
{
    if (text.empty()) {
        Log(memo::kMsgEmpty);
        return;
    }
    const CWavPara& wave = *m_wavePara;
    const wxSize size = m_canvasPanel->GetClientSize();
    const wxSize sub = m_canvasPanelSub->GetClientSize();
    // The id is needed before the memo is stored, because the height of the overview mark is
    // worked out from it.
    const int32_t id = m_memoStore.NewMemoId();

    CMemoStore::NewMemo memo;
    memo.title = Utf8(text);
    // Positions are kept as ratios of the canvas size, so the marks can be placed again on a
    // canvas of another size.
    memo.titleX = memo::Ratio(x, size.x);
    memo.titleY = memo::Ratio(y, size.y);
    memo.titleFreq = memo::FreqAtRatio(wave.m_freqLow, wave.m_freqHigh, memo.titleY);
    // Where the frame starts in the whole recording.
    const int64_t first = int64_t{wave.m_sectionStart} + wave.m_frameOffset;
    // The division is done in double because a float cannot hold every sample number above
    // 16777216. A section start of 200000 with a frame offset of 50000 in a recording of 1000000
    // gives 0.25. A recording without length gives 0.
    memo.overviewX = wave.m_totalLength > 0 ? static_cast<float>(static_cast<double>(first) / wave.m_totalLength) : 0.0f;
    // x goes from ratio to pixel, while y is picked in pixels and then turned into the ratio that
    // is stored.
    const int xsub = memo::PixelAt(memo.overviewX, sub.x);
    const int ysub = memo::OverviewHeight(sub.y, id);
    memo.overviewY = memo::Ratio(ysub, sub.y);
    memo.paramText = Utf8(m_confirmedParamText);
    memo.sectionStart = wave.m_sectionStart;
    memo.frameOffset = wave.m_frameOffset;
    memo.sectionLength = wave.m_sectionLength;
    m_memoStore.AddMemo(memo);
    // Makes the new memo the target of the next AddMemoItem; AddMemoAt relies on this.
    m_currentMemo = id;

    // Record index 0 stands for the memo's title, which DeleteMemo takes to mean the whole memo. A
    // new memo starts with priority 0.
    m_canvasPanel->AddShape(LabelShape(text, 0, wxPoint(x, y), id, 0));
    m_canvasPanelSub->AddShape(LabelShape(wxString::FromUTF8("▲"), 0, wxPoint(xsub, ysub), id, 0));
    m_canvasPanel->Refresh();
    m_canvasPanelSub->Refresh();
}

void MyFrame::AddMemoItem(const wxString& text, int x, int y)
{
    if (text.empty()) {
        Log(memo::kMsgEmpty);
        return;
    }
    const CWavPara& wave = *m_wavePara;
    const wxSize size = m_canvasPanel->GetClientSize();
    const float xRatio = memo::Ratio(x, size.x);
    const float yRatio = memo::Ratio(y, size.y);
    // The store comes first because it hands out the item's index and priority, which the shape
    // needs. Both failures return before a shape is made.
    const CMemoStore::ItemAdded added = m_memoStore.AddItem(
        m_currentMemo, Utf8(text), xRatio, yRatio, memo::FreqAtRatio(wave.m_freqLow, wave.m_freqHigh, yRatio));
    switch (added.result) {
    case CMemoStore::ItemResult::NoTermList: Log(memo::kMsgCannotAddItem); return;
    case CMemoStore::ItemResult::NoOverview: Log(memo::kMsgInconsistent); return;
    case CMemoStore::ItemResult::Added: break;
    }
    const std::string utf8 = Utf8(text);
    // Image and script items are shown in every display mode, a plain label only in mode 2.
    if (memo::Contains(utf8, memo::kImageMemoKey))
        ShowImageItem(text, x, y, added.index, added.priority);
    else if (memo::Contains(utf8, memo::kEslScriptKey))
        ShowExcerptItem(text, x, y, added.index, added.priority);
    else if (m_canvasPanel->m_displayMode == 2)
        m_canvasPanel->AddShape(LabelShape(text, added.priority, wxPoint(x, y), m_currentMemo, added.index));
    // In any other mode the item shows when the memo is drawn again.
    m_canvasPanel->Refresh();
}

void MyFrame::AddMemoAt(int x, int y, const wxString& text)
{
    // AddMemo and AddMemoItem do not look at m_busy themselves, so it is checked here for both.
    if (m_busy)
        return;
    if (text.empty()) {
        Log(memo::kMsgEmpty);
        return;
    }
    const std::string utf8 = Utf8(text);
    // With a current memo the text becomes one of its items; with -1, as after LeaveCurrentMemo or
    // a deletion, it starts a new memo.
    if (m_currentMemo >= 0) {
        Log(utf8 + " : " + std::string(memo::kMsgAddAsItem));
        AddMemoItem(text, x, y);
    } else if (utf8.rfind(memo::kImageMemoKey, 0) == 0 || utf8.rfind(memo::kEslScriptKey, 0) == 0) {
        // An image or script reference never becomes a title itself.
        Log(utf8 + " : " + std::string(memo::kMsgAddAsTitle));
        const bool image = utf8.rfind(memo::kImageMemoKey, 0) == 0;
        // The stock title goes near the top left corner and the reference itself to the point
        // asked for. The order matters: AddMemo sets m_currentMemo, which AddMemoItem then adds
        // to. Only a key at the very start of the text leads here.
        AddMemo(U8(image ? memo::kImageMemoTitle : memo::kEslScriptTitle), 5, 5);
        AddMemoItem(text, x, y);
    } else {
        Log(utf8 + " : " + std::string(memo::kMsgAddAsTitle));
        AddMemo(text, x, y);
    }
    Refresh();
}

void MyFrame::UpdateParamMemo(int memoId)
{
    if (m_busy)
        return;
    // A result of 0 means that no record took the text.
    if (m_memoStore.SetParamText(memoId, Utf8(m_confirmedParamText)) == 0)
        Log(memo::kMsgNotFound);
}

void MyFrame::EditMemo(int memoId, int recordIndex)
{
    if (m_busy)
        return;
    bool recordFound = false;
    bool changed = false;
    wxString newText;
    if (const CArchMemo* record = FindTermRecord(m_memoStore, memoId, recordIndex)) {
        recordFound = true;
        const wxString oldText = U8(record->m_memoText);
        // A text of several lines is edited on several lines.
        long style = wxOK | wxCANCEL | wxCENTRE;
        // A single-line field could not show the line breaks of the old text properly.
        if (oldText.Find('\n') != wxNOT_FOUND)
            style |= wxTE_MULTILINE;
        wxTextEntryDialog dialog(this, U8(memo::kMsgEnterMemo), U8(memo::kMsgEnterMemo), oldText, style);
        dialog.CentreOnScreen();
        // An empty text counts as a cancel, so an edit cannot leave a record without text.
        if (dialog.ShowModal() != wxID_OK || dialog.GetValue().empty()) {
            Log(memo::kMsgEditCancelled);
            return;
        }
        newText = dialog.GetValue();
        // Looked up again: events handled while the dialog was open may have
        // changed the store.
        if (CArchMemo* again = FindTermRecord(m_memoStore, memoId, recordIndex)) {
            again->m_memoText = Utf8(newText);
            changed = true;
        }
    } else {
        Log(memo::kMsgNotFound);
    }

    bool shapeFound = false;
    for (auto& shape : m_canvasPanel->m_shapes) {
        // Shapes are matched by record index alone, which relies on the main canvas showing one
        // memo at a time.
        if (shape->m_memoIndex != recordIndex)
            continue;
        shapeFound = true;
        // Without a changed record the shape is left as it is, so the canvas does not show a text
        // the store lacks.
        if (changed) {
            // Position, memo, index and priority carry over to the new shape; only the text
            // differs.
            const wxPoint at = shape->m_position;
            ReplaceShape(*m_canvasPanel, shape,
                         TermShape(*this, Utf8(newText), at, shape->m_memoId, recordIndex, shape->m_shapePriority));
        }
    }
    if (!shapeFound)
        Log(memo::kMsgNotFound);
    // Found on one side only means that the store and the canvas have drifted apart. When both are
    // missing, the two lines above say enough.
    if (recordFound != shapeFound)
        Log(memo::kMsgInvalid);
    m_canvasPanel->Refresh();
    Refresh();
}

void MyFrame::DeleteMemo(int memoId, int recordIndex)
{
    if (m_busy)
        return;
    // Any index but 0 is a single item; 0 is the title and takes the memo with it.
    if (recordIndex != 0) {
        // One item of the memo.
        const int records = m_memoStore.DeleteItem(memoId, recordIndex);
        const int shapes =
            RemoveShapes(*m_canvasPanel, [recordIndex](const DragShape& s) { return s.m_memoIndex == recordIndex; });
        if (records == 0)
            Log(memo::kMsgNotFound);
        if (shapes == 0)
            Log(memo::kMsgNotFound);
        // One record deleted but no shape removed, or the reverse, is a mismatch; none on both
        // sides is not.
        if ((records == 0) != (shapes == 0))
            Log(memo::kMsgInvalid);
    } else {
        // The whole memo, from all three lists and both canvases.
        const CMemoStore::MemoDeleted deleted = m_memoStore.DeleteMemo(memoId);
        m_canvasPanel->ClearShapes();
        const int marks = RemoveShapes(*m_canvasPanelSub, [memoId](const DragShape& s) { return s.m_memoId == memoId; });
        // Counts from four places, each of which should hold the memo. kinds is the number of
        // places that had it: 4 is a full deletion, 0 an unknown memo, and 1 to 3 mean that the
        // lists and the marks disagree.
        const int found[] = {deleted.termLists, deleted.overviews, marks, deleted.params};
        int kinds = 0;
        for (const int n : found) {
            if (n == 0)
                Log(memo::kMsgNotFound);
            else
                ++kinds;
        }
        if (kinds != 0 && kinds != 4)
            Log(memo::kMsgInvalid);
        // The next text added then starts a new memo instead of going to the deleted one.
        m_currentMemo = -1;
        m_canvasPanelSub->Refresh();
    }
    m_canvasPanel->Refresh();
    Refresh();
}

void MyFrame::SortMemosByTime()
{
    if (m_busy || m_memoStore.Empty())
        return;
    auto& marks = m_canvasPanelSub->m_shapes;
    // The marks are matched to the overview records by position, not by id. Replaying the store's
    // moves on them is right only if both lists have the same length and order at the start.
    if (!m_memoStore.Aligned() || marks.size() != m_memoStore.m_titleSubMemos.size()) {
        Log(memo::kMsgInconsistent);
        return;
    }
    // Each move reaches the overview marks before the next one starts.
    m_memoStore.SortByTime([&marks](int from, int to) { MoveListElement(marks, from, to); });
    m_canvasPanelSub->Refresh();
    Refresh();
    Log(memo::kMsgSorted);
}

namespace {

void MoveMemoTo(MyFrame& frame, int memoId, bool first)
{
    CMemoStore& store = frame.m_memoStore;
    if (frame.m_busy || store.Empty())
        return;
    auto& marks = frame.m_canvasPanelSub->m_shapes;
    if (!store.Aligned()) {
        Log(memo::kMsgInconsistent);
        return;
    }
    // The position must be taken before the move, since it serves both the store and the marks.
    const int from = store.OverviewPosition(memoId);
    if (from < 0) {
        Log(memo::kMsgNotFound);
        return;
    }
    if (marks.size() != store.m_titleSubMemos.size()) {
        Log(memo::kMsgInconsistent);
        return;
    }
    // The target counts places after the element is taken out, so with 4 memos the last place is
    // 3.
    const int to = first ? 0 : store.Count() - 1;
    store.MoveMemo(from, to);
    // The same move on the marks keeps them in step with the overview records. Moving 1 to 3 turns
    // a b c d into a c d b in both.
    MoveListElement(marks, from, to);
    frame.m_canvasPanelSub->Refresh();
    frame.Refresh();
    Log(first ? memo::kMsgMovedFirst : memo::kMsgMovedLast);
}

}  // namespace

void MyFrame::MoveMemoFirst(int memoId) { MoveMemoTo(*this, memoId, true); }

void MyFrame::MoveMemoLast(int memoId) { MoveMemoTo(*this, memoId, false); }

void MyFrame::SetMemoPriority(int memoId, int priority)
{
    if (m_busy || m_memoStore.Empty())
        return;
    if (!m_memoStore.Aligned()) {
        Log(memo::kMsgInconsistent);
        return;
    }
    const int position = m_memoStore.OverviewPosition(memoId);
    if (position < 0) {
        Log(memo::kMsgNotFound);
        return;
    }
    // Any value outside 0 to 2 becomes 0, the high priority.
    const int p = priority == 1 || priority == 2 ? priority : 0;
    // The priority is kept in the overview record, where ReplaceMemoStore also reads it when it
    // draws the marks. It is set before the mark is looked for, so a missing mark is logged but
    // does not undo the change.
    m_memoStore.m_titleSubMemos[position].SetPriority(p);

    // The overview mark in the new colour.
    auto& marks = m_canvasPanelSub->m_shapes;
    if (position < static_cast<int>(marks.size())) {
        // The marks are a linked list, so the position is reached by stepping from the start.
        auto& mark = *std::next(marks.begin(), position);
        ReplaceShape(*m_canvasPanelSub, mark,
                     LabelShape(wxString::FromUTF8("▲"), p, mark->m_position, mark->m_memoId, mark->m_memoIndex));
    } else {
        Log(memo::kMsgInconsistent);
    }
    m_canvasPanelSub->Refresh();

    // The memo's shapes on the main canvas; image and script items are made
    // again from their record's text.
    for (auto& shape : m_canvasPanel->m_shapes) {
        if (shape->m_memoId != memoId)
            continue;
        // A shape whose record is not found counts as plain and keeps its own label.
        const CArchMemo* record = FindTermRecord(m_memoStore, memoId, shape->m_memoIndex);
        const bool special = record && (memo::Contains(record->m_memoText, memo::kImageMemoKey) ||
                                        memo::Contains(record->m_memoText, memo::kEslScriptKey));
        std::unique_ptr<DragShape> replacement =
            special ? TermShape(*this, record->m_memoText, shape->m_position, memoId, shape->m_memoIndex, p)
                    : LabelShape(shape->m_label, p, shape->m_position, shape->m_memoId, shape->m_memoIndex);
        // The new shape goes into the same slot of the list, so the loop can go on and the order
        // of the shapes stays.
        ReplaceShape(*m_canvasPanel, shape, std::move(replacement));
    }
    m_canvasPanel->Refresh();
}

void MyFrame::TallyPriorities()
{
    if (m_memoStore.Empty())
        return;
    const CMemoStore::Tally tally = m_memoStore.TallyPriorities();
    // Each count is joined to its heading so that it makes one log line.
    auto line = [](std::string_view head, int n) { Log(std::string(head) + std::to_string(n)); };
    Log(memo::kMsgTallyHead);
    line(memo::kMsgTallyTotal, tally.total);
    line(memo::kMsgTallyHigh, tally.counts[0]);
    line(memo::kMsgTallyMiddle, tally.counts[1]);
    line(memo::kMsgTallyLow, tally.counts[2]);
    // Fewer overview records than param records means that the lists no longer match; the tally is
    // still logged.
    if (m_memoStore.m_titleSubMemos.size() < m_memoStore.m_paramMemos.size())
        Log(memo::kMsgInconsistent);
}

void MyFrame::LeaveCurrentMemo()
{
    // m_prevMemo changes only when there is a memo to leave. With memo 5 current, the first call
    // sets it to 5 and a second call keeps 5 instead of storing -1.
    if (m_currentMemo != -1) {
        m_prevMemo = m_currentMemo;
        m_currentMemo = -1;
    }
}
