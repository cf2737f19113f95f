// The canvas command interface.  The canvases never change program state:
// every popup command and the end of a shape drag call one of these
// operations on the main window.  The order of declaration is fixed: the
// popup commands name operations by their position.
#pragma once

#include <optional>

#include <wx/string.h>

#include "canvas/CursorReadout.h"

class myCanvasPanel;

class IProcMemoListener {
public:
    virtual ~IProcMemoListener() = default;
    virtual void SaveMemoPositions() = 0;                        // 1
    virtual void RestoreMemoPositions() = 0;                     // 2
    virtual void ShowMemoAndPlay(int memoId) = 0;                // 3
    virtual void ShowLastMemo() = 0;                             // 4
    virtual void ShowNextMemo(int memoId) = 0;                   // 5
    virtual void ShowPrevMemo(int memoId) = 0;                   // 6
    virtual void ComputeMemoView(int memoId) = 0;                // 7
    virtual void UpdateParamMemo(int memoId) = 0;                // 8
    virtual void AddMemoAt(int x, int y, const wxString& text) = 0;  // 9
    virtual void EditMemo(int memoId, int recordIndex) = 0;      // 10
    virtual void DeleteMemo(int memoId, int recordIndex) = 0;    // 11
    virtual void SortMemosByTime() = 0;                          // 12
    virtual void MoveMemoFirst(int memoId) = 0;                  // 13
    virtual void MoveMemoLast(int memoId) = 0;                   // 14
    virtual void PlayRange() = 0;                                // 15
    virtual void StopSound() = 0;                                // 16
    virtual void Redraw() = 0;                                   // 17
    virtual void SaveMemosCommand() = 0;                         // 18
    virtual void ShowScriptTemporarily() = 0;                    // 19
    virtual void HideScriptTemporarily() = 0;                    // 20
    virtual void ShowStandardResult() = 0;                       // 21
    virtual void ShowRecoveryResult() = 0;                       // 22
    virtual void ZoomToPlayRange() = 0;                          // 23
    virtual void ResetSectionView() = 0;                         // 24
    virtual void ComputeView() = 0;                              // 25
    virtual void SetMemoPriority(int memoId, int priority) = 0;  // 26
    virtual void TallyPriorities() = 0;                          // 27
    virtual void ExtractPitch() = 0;                             // 28

    // A query, changing nothing: where the samples `canvas` shows lie in the
    // recording, for the pointer readout in the status bar.  Nothing when
    // the canvas shows no recording.
    virtual std::optional<readout::SampleScale> CanvasScale(const myCanvasPanel* canvas) const
    {
        (void)canvas;
        return std::nullopt;
    }
};
