// Stepping through the memos under the priority filter (F11, F12 and the
// title's popup) and searching their texts (the two search buttons).
#include "app/IdList.h"
#include "app/MyApp.h"
#include "app/MyFrame.h"
#include "memo/MemoMessages.h"
#include "memo/gui/MemoGui.h"

using namespace memo_gui;

namespace {

// The filter for a stepping or search command: the choice as it is now.
void CopyPriorityLimit(MyFrame& frame)
{
    // GetSelection gives -1 when nothing is chosen; that and a missing control both become 0. The
    // step, the search and MemoPassesFilter read this copy, so the limit stays fixed until the
    // next command.
    const int selection = frame.m_priorlimit ? frame.m_priorlimit->GetSelection() : 0;
    frame.m_priorlimitCopy = selection < 0 ? 0 : selection;
}

// Clears m_busy on every way out of a command that set it.
class BusyScope {
public:
    // The flag is not counted: a second scope inside a running command would clear it for the
    // outer one when it ends. Test m_busy before making a scope.
    explicit BusyScope(MyFrame& frame) : m_frame(frame) { m_frame.m_busy = true; }
    ~BusyScope() { m_frame.m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MyFrame& m_frame;
};

void StepMemo(MyFrame& frame, int memoId, bool forward)
{
    const CMemoStore& store = frame.m_memoStore;
    // This return must come before the scope is made, or its destructor would clear the flag of
    // the command still running.
    if (frame.m_busy || store.Empty())
        return;
    BusyScope busy(frame);
    CopyPriorityLimit(frame);
    const int c = store.TermListPosition(memoId);
    const memo::StepTarget target = memo::FindStepTarget(store, c, forward, frame.m_priorlimitCopy);
    if (target.inconsistent) {
        Log(memo::kMsgInconsistent);
        return;
    }
    if (target.position < 0) {
        Log(memo::kMsgStepNotFound);
        return;
    }
    // The step target is a position in the title list, while SelectMemo looks memos up by
    // identifier, so it is translated here.
    const int d = store.m_titleSubMemos[target.position].m_id;
    if (frame.m_containSsft && frame.m_containSsft->GetValue()) {
        // The memo is drawn when the picture's computation ends, which also
        // leaves the lock.
        TheApp().m_computationLock.Enter();
        // SelectMemo can return early when the memo is not found, yet StartComputation must still
        // follow, since the lock entered above is not left in this function.
        frame.SelectMemo(d);
        frame.StartComputation();
    } else {
        frame.SelectMemo(d);
        frame.PlayMemoRange();
    }
}

}  // namespace

void MyFrame::ShowNextMemo(int memoId) { StepMemo(*this, memoId, true); }

void MyFrame::ShowPrevMemo(int memoId) { StepMemo(*this, memoId, false); }

bool MyFrame::MemoPassesFilter(int position)
{
    // An empty result means the position could not be judged; it is logged and counts as not
    // passing, so callers need no third case.
    const std::optional<bool> passes = m_memoStore.PassesPriorityFilter(position, m_priorlimitCopy);
    if (!passes) {
        Log(memo::kMsgInconsistent);
        return false;
    }
    return *passes;
}

void MyFrame::OnSearch(wxCommandEvent& event)
{
    if (m_busy)
        return;
    const std::string key = Utf8(m_searchtext->GetValue());
    if (key.empty() || m_memoStore.Empty())
        return;
    BusyScope busy(*this);
    CopyPriorityLimit(*this);

    const bool forward = event.GetId() == ID_SEARCH_RIGHT;
    // The search starts from the current memo, or from the previous one when none is current. With
    // neither, c is -1.
    const int start = m_currentMemo >= 0 ? m_currentMemo : m_prevMemo;
    const int c = start >= 0 ? m_memoStore.TermListPosition(start) : -1;
    const memo::SearchResult result = memo::SearchMemos(
        m_memoStore, key, c, forward, m_priorlimitCopy,
        [this](const std::string& itemText) { return Utf8(ScriptExcerpt(U8(itemText))); });
    if (result.inconsistent) {
        Log(memo::kMsgInconsistent);
        return;
    }
    // A search without a hit leaves foundId empty, so this test has to precede the dereferences
    // below.
    if (!result.foundId) {
        Log(key + std::string(memo::kMsgSearchNotFound));
        return;
    }
    // The hit is the memo already on show, so it is reported without stopping the sound or drawing
    // it again.
    if (*result.foundId == m_currentMemo) {
        Log(key + std::string(memo::kMsgSearchSame));
        return;
    }
    Log(key + std::string(memo::kMsgSearchFound));
    StopSound();
    m_canvasPanelUp->RerenderWaveform();
    m_canvasPanel->ClearShapes();
    m_canvasPanel->RerenderMain();
    m_canvasPanelSub->RerenderOverview();
    m_canvasPanelSub2->RerenderWaveform();
    ShowMemoAndPlay(*result.foundId);
}
