// The three popup menus (memo, overview, waveform) and their 28 commands.
// Each command calls one operation of the memo listener; commands that act on
// a memo take the shape under the position of the right click.
#include <initializer_list>
#include <memory>

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "canvas/gui/CanvasInternal.h"
#include "canvas/gui/myCanvasPanel.h"

using namespace canvas_detail;

namespace {

enum PopupCommand {
    kAddMemo = 0,
    kEditMemo = 1,
    kDeleteMemo = 2,
    kShowMemo = 3,
    kLastMemo = 4,
    kNextMemo = 5,
    kPrevMemo = 6,
    kShowAllMemos = 7,
    kUpdateParam = 8,
    kSortByTime = 9,
    kMoveFirst = 10,
    kMoveLast = 11,
    kPlay = 12,
    kStop = 13,
    kRedraw = 14,
    kSaveMemos = 15,
    kShowScript = 16,
    kHideScript = 17,
    kStandardResult = 18,
    kRecoveryResult = 19,
    kZoomToRange = 20,
    kResetRange = 21,
    kCompute = 22,
    kPriorityHigh = 23,
    kPriorityMiddle = 24,
    kPriorityLow = 25,
    kTally = 26,
    kPitch = 27,
    kCommandCount = 28,
};

// Menu labels by command id; command 8 is offered by no popup.
const char* const kLabels[kCommandCount] = {
    "&メモ追加",
    "&このメモを編集",
    "このメモを削除",
    "&このメモを表示",
    "&最後のメモに戻る",
    "&次のメモを表示",
    "&前のメモを表示",
    "&画面内の全てのメモを表示",
    "",
    "&リストを時間順に並べ直す",
    "&このメモをリストの最初に移動する",
    "&このメモをリストの最後に移動する",
    "&再生",
    "&停止",
    "&再描画",
    "&メモを保存",
    "&スクリプトを一時的に表示",
    "&スクリプトを一時的に非表示",
    "&標準（ハミング窓の使用）の結果を表示する",
    "&回復処理（広帯域位相を使用）の結果を表示する",
    "&範囲指定",
    "&範囲解除",
    "&時間-周波数表示",
    "優先度を 高 に設定",
    "優先度を 中 に設定",
    "優先度を 低 に設定",
    "優先度 集計",
    "&ピッチ（音高）抽出",
};

// A menu item list: command ids in order, kSeparator for a separator.
constexpr int kSeparator = -1;

void AppendItems(wxMenu& menu, std::initializer_list<int> items)
{
    for (const int id : items) {
        if (id == kSeparator)
            menu.AppendSeparator();
        else
            menu.Append(id, U8(kLabels[id]));
    }
}

std::unique_ptr<wxMenu> MakeMenu(std::initializer_list<int> items)
{
    auto menu = std::make_unique<wxMenu>();
    AppendItems(*menu, items);
    return menu;
}

}  // namespace

std::unique_ptr<wxMenu> myCanvasPanel::BuildPopupMenu(const wxPoint& pt)
{
    const bool sizeChanged = PictureSizeDiffers();
    if (m_memoRole == 0) {
        // Waveform popup of the frame waveform canvas.
        if (m_noWaveform != 0 || m_displayMode != 0)
            return nullptr;
        if (sizeChanged)
            return MakeMenu({kRedraw});
        return MakeMenu({kPlay, kStop, kSeparator, kZoomToRange, kResetRange, kSeparator, kCompute});
    }
    if (m_displayMode == 0) {
        // Overview popup: one "▲" shape per memo.
        if (sizeChanged)
            return MakeMenu({kRedraw});
        if (FindShape(pt))
            return MakeMenu({kShowMemo, kSeparator, kMoveFirst, kMoveLast});
        return MakeMenu({kSortByTime});
    }
    if (m_displayMode != 1 && m_displayMode != 2)
        return nullptr;

    // Memo popup of the main canvas.
    if (sizeChanged)
        return MakeMenu({kRedraw});
    const DragShape* hit = FindShape(pt);
    if (hit && hit == m_shapes.front().get()) {
        // The memo's title.
        auto menu = MakeMenu({kNextMemo, kPrevMemo});
        if (m_displayMode == 1)
            AppendItems(*menu, {kSeparator, kEditMemo, kSeparator, kShowAllMemos});
        else
            AppendItems(*menu, {kSeparator, kEditMemo, kDeleteMemo});
        AppendItems(*menu, {kSeparator, kPriorityHigh, kPriorityMiddle, kPriorityLow});
        return menu;
    }
    if (hit) {
        // One of the memo's items.
        if (m_displayMode == 2)
            return MakeMenu({kEditMemo, kDeleteMemo});
        return nullptr;
    }
    if (m_displayMode == 1) {
        auto menu = MakeMenu({kPlay, kStop, kShowScript, kHideScript, kSeparator, kLastMemo, kSeparator, kSaveMemos});
        if (m_shapes.empty())
            AppendItems(*menu, {kSeparator, kCompute});
        AppendItems(*menu, {kSeparator, kTally});
        return menu;
    }
    auto menu = MakeMenu({kAddMemo, kSeparator, kSaveMemos, kSeparator});
    if (m_resultKind == 2)
        AppendItems(*menu, {kStandardResult});
    else if (m_resultKind == 1)
        AppendItems(*menu, {kRecoveryResult});
    AppendItems(*menu, {kShowScript, kHideScript, kSeparator, kLastMemo, kSeparator, kPitch, kSeparator, kTally});
    return menu;
}

int myCanvasPanel::ChoosePopupCommand(wxMenu& menu, const wxPoint& pt)
{
    // The menu sees its own events first; taking the id there keeps the
    // command from also reaching the canvas while the menu is still open, so
    // it runs once, after the menu has closed.
    int chosen = wxID_NONE;
    menu.Bind(wxEVT_MENU, [&chosen](wxCommandEvent& event) { chosen = event.GetId(); });
    PopupMenu(&menu, pt);
    return chosen;
}

void myCanvasPanel::OpenPopup(const wxPoint& pt)
{
    if (m_memoRole != 0) {
        if (PictureSizeDiffers())
            LogLine("画面サイズが変更されています。再描画を行ってください。");
        // The memo popup always remembers the click; the overview popup
        // only when it hits a memo mark.
        if (m_displayMode != 0 || FindShape(pt))
            m_popupPos = pt;
    }
    std::unique_ptr<wxMenu> menu = BuildPopupMenu(pt);
    if (!menu || menu->GetMenuItemCount() == 0)
        return;
    const int id = ChoosePopupCommand(*menu, pt);
    menu.reset();
    if (id >= 0 && id < kCommandCount)
        RunPopupCommand(id);
}

void myCanvasPanel::RunPopupCommand(int id)
{
    IProcMemoListener* const listener = m_memoListener;
    if (!listener || id < 0 || id >= kCommandCount)
        return;

    switch (id) {
    case kLastMemo: listener->ShowLastMemo(); return;
    case kSortByTime: listener->SortMemosByTime(); return;
    case kPlay: listener->PlayRange(); return;
    case kStop: listener->StopSound(); return;
    case kRedraw: listener->Redraw(); return;
    case kSaveMemos: listener->SaveMemosCommand(); return;
    case kShowScript: listener->ShowScriptTemporarily(); return;
    case kHideScript: listener->HideScriptTemporarily(); return;
    case kStandardResult: listener->ShowStandardResult(); return;
    case kRecoveryResult: listener->ShowRecoveryResult(); return;
    case kZoomToRange: listener->ZoomToPlayRange(); return;
    case kResetRange: listener->ResetSectionView(); return;
    case kCompute: listener->ComputeView(); return;
    case kTally: listener->TallyPriorities(); return;
    case kPitch: listener->ExtractPitch(); return;
    default: break;
    }

    // The rest act at the position of the last right click, which they use
    // up.
    const wxPoint pos = m_popupPos;
    m_popupPos = wxPoint(-1, -1);
    if (pos.x < 0 && pos.y < 0)
        return;

    if (id == kAddMemo) {
        wxTextEntryDialog dialog(this, U8("メモを入力してください。"), U8("メモを入力してください。"), wxEmptyString,
                                 wxOK | wxCANCEL | wxCENTRE);
        if (dialog.ShowModal() == wxID_OK && !dialog.GetValue().empty())
            listener->AddMemoAt(pos.x, pos.y, dialog.GetValue());
        else
            LogLine("メモの追加を中断します。");
        return;
    }

    const DragShape* shape = FindShape(pos);
    if (!shape) {
        LogLine("メモが見つかりませんでした。");
        return;
    }
    // Copied now: a modal dialog below lets other events change the shapes.
    const int memoId = shape->m_memoId;
    const int recordIndex = shape->m_memoIndex;
    switch (id) {
    case kEditMemo: listener->EditMemo(memoId, recordIndex); break;
    case kDeleteMemo: {
        const char* text = recordIndex != 0 ? "このメモを削除" : "画面に表示されている全てのメモを削除  ";
        wxMessageDialog confirm(this, U8(text), "confirm", wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION);
        if (confirm.ShowModal() == wxID_YES)
            listener->DeleteMemo(memoId, recordIndex);
        break;
    }
    case kShowMemo: listener->ShowMemoAndPlay(memoId); break;
    case kNextMemo: listener->ShowNextMemo(memoId); break;
    case kPrevMemo: listener->ShowPrevMemo(memoId); break;
    case kShowAllMemos: listener->ComputeMemoView(memoId); break;
    case kUpdateParam: listener->UpdateParamMemo(memoId); break;
    case kMoveFirst: listener->MoveMemoFirst(memoId); break;
    case kMoveLast: listener->MoveMemoLast(memoId); break;
    case kPriorityHigh: listener->SetMemoPriority(memoId, 0); break;
    case kPriorityMiddle: listener->SetMemoPriority(memoId, 1); break;
    case kPriorityLow: listener->SetMemoPriority(memoId, 2); break;
    default: break;
    }
}
