// Showing memos on the main window: making a memo current and moving the
// view to it, building its shapes on the main canvas, and keeping the shapes'
// places and the records' places in step.
#include <algorithm>

#include "analysis/CWorkMemory.h"
#include "app/MyFrame.h"
#include "memo/MemoMessages.h"
#include "memo/gui/MemoGui.h"
#include "playback/PlaybackMath.h"
#include "wave/CWavPara.h"

using namespace memo_gui;

namespace {

// Both limits belong to the range. Records outside it get no shape, and the drawing code leaves
// their stored ratios alone.
bool InDisplayRange(const CWavPara& wave, int32_t freq)
{
    return freq >= wave.m_freqLow && freq <= wave.m_freqHigh;
}

// The title of a memo centred horizontally, its middle at three quarters of
// the canvas height (where the single spectrum leaves room).
std::unique_ptr<DragShape> CentredTitle(const wxString& title, int priority, wxSize canvas, int memoId)
{
    // The shape is made at the origin first because the size of its picture is known only
    // afterwards. On an 800 by 400 canvas a 100 by 20 picture then goes to x = 400 - 50 = 350 and
    // y = 300 - 10 = 290. Without a valid image the size counts as zero.
    auto shape = LabelShape(title, priority, wxPoint(0, 0), memoId, 0);
    const wxSize picture = shape->m_image.IsOk() ? shape->m_image.GetSize() : wxSize(0, 0);
    shape->m_position = wxPoint(canvas.x / 2 - picture.x / 2, 3 * canvas.y / 4 - picture.y / 2);
    return shape;
}

}  // namespace

// Stops the sound and leaves the old memo first, then looks up the new one twice: its parameters
// by ParamPosition, its title and items by TermListPosition. m_currentMemo is set only after both
// lookups and the checks succeed.
void MyFrame::SelectMemo(int memoId)
{
    StopSound();
    LeaveCurrentMemo();
    m_canvasPanel->ClearShapes();

    const int paramPosition = m_memoStore.ParamPosition(memoId);
    // The old shapes are gone by now, so an unknown identifier leaves the main canvas without memo
    // shapes.
    if (paramPosition < 0) {
        Log(memo::kMsgNotFound);
        return;
    }
    // This is a copy, so the values stay as they were read whatever the calls below do to the
    // store.
    const CArchMemo param = m_memoStore.m_paramMemos[paramPosition];

    // The memo's parameters, confirmed as the confirm button does.
    m_text->Clear();
    m_text->AppendText(U8(param.m_memoText));
    m_canvasPanelUp->RerenderWaveform();
    m_canvasPanel->RerenderMain();
    m_canvasPanelSub->RerenderOverview();
    m_canvasPanelSub2->RerenderWaveform();
    ConfirmParameters();
    m_canvasPanelSub2->ClearBand();

    // The memo's section and frame.  A place read from a file may not fit
    // this recording: the section is kept inside it.
    CWavPara& wave = *m_wavePara;
    if (HasRecording()) {
        // With 100000 samples in all and a section of 30000 the last start is 70000. A recording
        // shorter than the section would give a negative limit; max makes it 0, which std::clamp
        // needs, as its upper bound may not lie below the lower.
        const int32_t lastStart = std::max(wave.m_totalLength - wave.m_sectionLength, 0);
        wave.m_sectionStart = std::clamp(param.m_sectionStart, 0, lastStart);
        wave.LoadSection();
        MoveFrame(param.m_frameOffset);
        const playback::Band band = playback::OverviewBand(wave.m_sectionStart, wave.m_sectionLength,
                                                           wave.m_totalLength, wave.m_overviewLength);
        m_canvasPanelSub->ShowOverviewBand(band.first, band.end);
    }

    const int position = m_memoStore.TermListPosition(memoId);
    if (position < 0) {
        Log(memo::kMsgNotFound);
        return;
    }
    // m_termLists and m_titleSubMemos run in parallel, so one position serves both. This check
    // keeps the index valid when their lengths differ.
    if (position >= static_cast<int>(m_memoStore.m_titleSubMemos.size())) {
        Log(memo::kMsgInconsistent);
        return;
    }
    const int priority = m_memoStore.m_titleSubMemos[position].GetPriority();
    const wxSize size = m_canvasPanel->GetClientSize();
    CMemoStore::TermList& terms = m_memoStore.m_termLists[position];
    if (terms.empty()) {
        Log(memo::kMsgNotFound);
        return;
    }
    // The first entry of a term list is the title. It is shown here whatever its frequency, and
    // the loop below starts at 1 to pass over it.
    m_canvasPanel->AddShape(CentredTitle(U8(terms.front().m_memoText), priority, size, memoId));

    // The memo is current from here on, so that the item shapes made below
    // carry its identifier.
    m_currentMemo = memoId;
    for (std::size_t j = 1; j < terms.size(); ++j) {
        CArchMemo& item = terms[j];
        if (!InDisplayRange(wave, item.m_freq))
            continue;
        // Height follows from the frequency and the present display range, so it is worked out
        // anew; the horizontal ratio is used as stored.
        item.m_yRatio = memo::RatioAtFreq(wave.m_freqLow, wave.m_freqHigh, item.m_freq);
        const int x = memo::PixelAt(item.m_xRatio, size.x);
        const int y = memo::PixelAt(item.m_yRatio, size.y);
        // Plain items wait for the time-frequency picture (DrawMemoShapes).
        if (memo::Contains(item.m_memoText, memo::kImageMemoKey))
            ShowImageItem(U8(item.m_memoText), x, y, item.m_index, priority);
        else if (memo::Contains(item.m_memoText, memo::kEslScriptKey))
            ShowExcerptItem(U8(item.m_memoText), x, y, item.m_index, priority);
    }
    m_decttext->Clear();
    m_canvasPanel->Refresh();
    Refresh();
}

// Rebuilds the shapes of the current memo from its records, title included. Image and script items
// appear in every display mode, plain texts as labels only in mode 2, and in mode 1 only the title
// is added, centred.
void MyFrame::DrawMemoShapes()
{
    const int position = m_memoStore.TermListPosition(m_currentMemo);
    if (m_currentMemo < 0 || position < 0)
        return;
    if (position >= static_cast<int>(m_memoStore.m_titleSubMemos.size())) {
        Log(memo::kMsgInconsistent);
        return;
    }
    const int priority = m_memoStore.m_titleSubMemos[position].GetPriority();
    m_canvasPanel->ClearShapes();

    const CWavPara& wave = *m_wavePara;
    const wxSize size = m_canvasPanel->GetClientSize();
    const int mode = m_canvasPanel->m_displayMode;
    CMemoStore::TermList& terms = m_memoStore.m_termLists[position];
    for (std::size_t j = 0; j < terms.size(); ++j) {
        CArchMemo& record = terms[j];
        // This loop starts at 0, so here the title too is left out when its frequency is outside
        // the display range, unlike in SelectMemo.
        if (!InDisplayRange(wave, record.m_freq))
            continue;
        record.m_yRatio = memo::RatioAtFreq(wave.m_freqLow, wave.m_freqHigh, record.m_freq);
        const int x = memo::PixelAt(record.m_xRatio, size.x);
        const int y = memo::PixelAt(record.m_yRatio, size.y);
        const wxString text = U8(record.m_memoText);
        // The order of the tests decides: a text holding both keys is shown as an image item.
        if (memo::Contains(record.m_memoText, memo::kImageMemoKey))
            ShowImageItem(text, x, y, record.m_index, priority);
        else if (memo::Contains(record.m_memoText, memo::kEslScriptKey))
            ShowExcerptItem(text, x, y, record.m_index, priority);
        else if (mode == 2)
            m_canvasPanel->AddShape(LabelShape(text, priority, wxPoint(x, y), m_currentMemo, record.m_index));
        else if (mode == 1 && j == 0)
            m_canvasPanel->AddShape(CentredTitle(text, priority, size, m_currentMemo));
    }
    m_canvasPanel->Refresh();
    m_canvasPanel->Update();
}

// Carries the places of the shapes back into the records, the reverse of drawing. Shapes and
// records are matched by m_memoIndex, and when several shapes share an index the last one wins.
void MyFrame::SaveMemoPositions()
{
    const int position = m_memoStore.TermListPosition(m_currentMemo);
    if (m_currentMemo < 0 || position < 0)
        return;
    const CWavPara& wave = *m_wavePara;
    const wxSize size = m_canvasPanel->GetClientSize();
    for (CArchMemo& record : m_memoStore.m_termLists[position]) {
        bool matched = false;
        for (const auto& shape : m_canvasPanel->m_shapes) {
            if (shape->m_memoIndex != record.m_index)
                continue;
            record.m_xRatio = memo::Ratio(shape->m_position.x, size.x);
            record.m_yRatio = memo::Ratio(shape->m_position.y, size.y);
            // The frequency has to follow the new height, because drawing computes the height from
            // the frequency again and would otherwise put the shape back where it was.
            record.m_freq = memo::FreqAtRatio(wave.m_freqLow, wave.m_freqHigh, record.m_yRatio);
            matched = true;
        }
        // A record without a shape, such as one outside the display range, keeps its stored place
        // and is logged.
        if (!matched)
            Log(memo::kMsgPositionsNotSaved);
    }
}

void MyFrame::RestoreMemoPositions()
{
    auto& marks = m_canvasPanelSub->m_shapes;
    // Marks and title memos are paired by their order alone, so unequal counts would pair them
    // wrongly or run the iterator past the end. Nothing is moved in that case.
    if (marks.size() != m_memoStore.m_titleSubMemos.size()) {
        Log(memo::kMsgPositionsNotRestored);
        return;
    }
    const wxSize sub = m_canvasPanelSub->GetClientSize();
    auto mark = marks.begin();
    for (const CArchMemo& overview : m_memoStore.m_titleSubMemos) {
        (*mark)->m_position = wxPoint(memo::PixelAt(overview.m_xRatio, sub.x), memo::PixelAt(overview.m_yRatio, sub.y));
        ++mark;
    }
    m_canvasPanelSub->Refresh();

    // Only mode 2 gives each record within the display range a shape of its own, so the main
    // canvas is restored in that mode alone. The overview marks above are restored in all modes.
    if (m_canvasPanel->m_displayMode != 2)
        return;
    const int position = m_memoStore.TermListPosition(m_currentMemo);
    if (m_currentMemo < 0 || position < 0)
        return;
    const wxSize size = m_canvasPanel->GetClientSize();
    for (const CArchMemo& record : m_memoStore.m_termLists[position]) {
        bool matched = false;
        for (const auto& shape : m_canvasPanel->m_shapes) {
            if (shape->m_memoIndex != record.m_index)
                continue;
            shape->m_position = wxPoint(memo::PixelAt(record.m_xRatio, size.x), memo::PixelAt(record.m_yRatio, size.y));
            matched = true;
        }
        if (!matched)
            Log(memo::kMsgPositionsNotRestored);
    }
    m_canvasPanel->Refresh();
}

void MyFrame::ShowMemoAndPlay(int memoId)
{
    SelectMemo(memoId);
    PlayMemoRange();
}

void MyFrame::ShowLastMemo()
{
    // -1 stands for no previous memo; then nothing is selected or played.
    if (m_prevMemo == -1)
        return;
    const int memoId = m_prevMemo;
    SelectMemo(memoId);
    PlayMemoRange();
}

namespace {

// Draws the current memo once with script excerpts shown (hidden = false)
// or hidden; the check box looks unchanged afterwards.
void DrawWithScript(MyFrame& frame, bool hidden)
{
    if (!frame.m_nonDispScript)
        return;
    // DrawMemoShapes takes no argument for this choice, so the check box itself is set for the
    // length of the draw and put back afterwards. SetValue on a check box sends no event, so no
    // handler runs.
    const bool remembered = frame.m_nonDispScript->GetValue();
    frame.m_nonDispScript->SetValue(hidden);
    frame.DrawMemoShapes();
    frame.m_nonDispScript->SetValue(remembered);
    frame.m_canvasPanel->Refresh();
}

}  // namespace

void MyFrame::ShowScriptTemporarily() { DrawWithScript(*this, false); }

void MyFrame::HideScriptTemporarily() { DrawWithScript(*this, true); }
