// The log lines of the memo store, as the program shows them (UTF-8).  The
// core returns them; the main window logs them at message level.
#pragma once

#include <string_view>

namespace memo {

// Lookups and consistency.
inline constexpr std::string_view kMsgNotFound = "メモが見つかりませんでした。";
// This one speaks of bad contents in a memo, the next of memo data that contradict each other.
inline constexpr std::string_view kMsgInvalid = "メモ の内容が不正です。";
inline constexpr std::string_view kMsgInconsistent = "メモに内部的な不整合がありました。";
inline constexpr std::string_view kMsgPositionsNotSaved = "メモの位置が保存されない可能性があります。";
inline constexpr std::string_view kMsgPositionsNotRestored = "メモの位置が回復されない可能性があります。";
inline constexpr std::string_view kMsgNoCurrentMemo = "メモのある位置にいません。まず適当なメモを表示してください";
inline constexpr std::string_view kMsgStepNotFound = "memo not found.";

// Adding and editing.
inline constexpr std::string_view kMsgEmpty = "メモが空です。";
inline constexpr std::string_view kMsgEditCancelled = "メモの編集を中断します。";
inline constexpr std::string_view kMsgCannotAddItem = "画面上のメモに不整合があり、追加できない可能性があります。";
// The title is taken, so the text goes in as an item; the next message is for text that becomes
// the title. The transcript importer keeps the same order in a memo's term list: the title in
// front, items after it.
inline constexpr std::string_view kMsgAddAsItem = "既に[題]がありますので<項目>として追加します。";
inline constexpr std::string_view kMsgAddAsTitle = "[題]として追加します。";
inline constexpr std::string_view kImageMemoTitle = "Create by Larkspan for ImageMemo";
inline constexpr std::string_view kEslScriptTitle = "Create by Larkspan for EslScript";
inline constexpr std::string_view kMsgEnterMemo = "メモを入力してください。";

// Reordering.
inline constexpr std::string_view kMsgSorted = "sorting memo by time";
inline constexpr std::string_view kMsgMovedFirst = "move memo to list first.";
inline constexpr std::string_view kMsgMovedLast = "move memo to list last.";

// Priorities.
inline constexpr std::string_view kMsgTallyHead = "優先度 集計 : ";
// The label ends in a blank so that a number can follow directly: 12 appended gives "メモの合計 = 12".
inline constexpr std::string_view kMsgTallyTotal = "メモの合計 = ";
// size() counts UTF-8 bytes, not characters: these 8 characters take 16 bytes, so padding by
// size() would not line up with ASCII labels.
inline constexpr std::string_view kMsgTallyHigh = "優先度 高 = ";
inline constexpr std::string_view kMsgTallyMiddle = "優先度 中 = ";
inline constexpr std::string_view kMsgTallyLow = "優先度 低 = ";

// Search results, each after the key.
inline constexpr std::string_view kMsgSearchNotFound = " : not found.";
inline constexpr std::string_view kMsgSearchSame = " : found, but same title. not move.";
inline constexpr std::string_view kMsgSearchFound = " : found.";

// Memo files.
inline constexpr std::string_view kMsgNoWavExtension = "wavデータの拡張子が.wavではありません。";
inline constexpr std::string_view kMsgCannotSave = "メモ を保存できません。";
// Tells of a save given up because the memos are inconsistent, where the line before only says
// that they cannot be saved.
inline constexpr std::string_view kMsgSaveInconsistent = "メモ に内部的な不整合があり保存を中止します。";
inline constexpr std::string_view kMsgSaved = "メモ を保存しました。";
inline constexpr std::string_view kMsgCannotRead = "メモ を読めません。";
inline constexpr std::string_view kMsgRead = "メモ を読み込みました。";
inline constexpr std::string_view kOverwriteCaption = "Confirm to overwrite";
// The leading blank lets a name stand directly in front, and the two line feeds spread the
// question over three lines.
inline constexpr std::string_view kOverwriteQuestion =
    " is exist.\n current memo list is inported from .txt or .trn file.  \n Do you want to overwrite? ";
// Complete as it stands, unlike kMsgQuitToRead in the transcript code, which ends in a blank and
// gets the path appended.
inline constexpr std::string_view kMsgQuitToSave = "quit to save";
inline constexpr std::string_view kMsgUnexpectedChoice = "Unexpected choice, quit to save";

}  // namespace memo
