// The main window: every control, the four canvases, the loaded recording,
// the work memory, playback state, timers and the command table.  Handlers
// live next to the subsystem they drive (app/, analysis/gui/, playback/,
// memo/, sources/); this header is their common meeting point.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "canvas/gui/IProcMemoListener.h"
#include "memo/CMemoStore.h"

class myCanvasPanel;
class DragShape;
class LboxLogger;
class CWavPara;
class CWorkMemory;
class RangeSound;
class LoopedRangeSound;
class wxMenu;
class MMBoardFile;
namespace playback {
class TourSignal;
}

class MyFrame : public wxFrame, public IProcMemoListener {
public:
    explicit MyFrame(const wxString& title);
    ~MyFrame() override;

    // The about box's contents: name, description and the program's icon.
    wxAboutDialogInfo AboutInfo() const;

    // --- start-up and the read flow ---
    void ProcessCommandLine(const wxString& param);
    void ReadData();

    // --- parameter block ---
    void ShowLoadedParameters();
    void ShowParameters();
    void ConfirmParameters();
    // Writes the whole block into m_text from the present state (the sense
    // mode from the work memory, or normal) and rewrites the position box.
    void WriteParameterBlock(bool fineFromWorkMemory);
    // The main canvas shows the frame's single spectrum with the ranges.
    void ShowFrameSpectrum();
    // The file-name text shows the end of its text (the file name of a long
    // path).
    void ShowFileNameEnd();

    // --- computation run ---
    void PrepareSection();
    // Prepare on the work memory, after the canvases have dropped their
    // pointers into it.
    int ResizeWorkMemory(int fftSize, int dataLength, int fine, int hop, int sliceCount);
    void StartComputation();
    bool Cancelled();
    // The end of a completed run: the recovery picture on the main canvas.
    void ShowRecoveryResultPicture();
    // Shows the standard (1) or recovery (2) matrix of the last run.
    void ShowResult(int kind);
    // Frame samples and single spectrum at the current frame offset, using
    // the work memory's sense mode (or normal when forceNormal).
    void AnalyseFrame();
    // Pitch and harmonics of the last run overlaid on the main canvas (when
    // it shows a time-frequency picture): the end of a run and ExtractPitch.
    void ExtractPitchCurvesOnPicture();

    // --- playback and navigation ---
    void PlayMemoRange();
    void StartContinuousPlay();
    void StopContinuousPlay();
    void MoveFrame(int32_t newOffset);
    void JumpToStart();
    void JumpBack();
    void JumpForward();
    void AdvanceSection();
    void UpdatePositionText();
    // Puts the slider's thumb at value and makes sure it is drawn there.
    void SetSliderPosition(int value);

    // --- memo store, sources, tour (filled by their subsystems) ---
    // Replaces the memo store by the memo file of m_filePath (by
    // m_dataOrigin); true when a memo file was read completely.
    bool ReadMemoFile();
    // Puts a store read from a file or transcript in place of the present
    // one: the shapes of both memo canvases go, the overview marks of the new
    // memos are made, and no memo is current or previous.
    void ReplaceMemoStore(CMemoStore store);
    // Replaces the memo store by the memos of the transcript beside
    // m_filePath; true when it was read to its end.
    bool ReadTranscript();
    // A memo titled text at (x, y) of m_canvasPanel, made current; an item
    // of the current memo at (x, y).
    void AddMemo(const wxString& text, int x, int y);
    void AddMemoItem(const wxString& text, int x, int y);
    // Makes a memo current and moves the view to its place.
    void SelectMemo(int memoId);
    // Does the memo at list position pass the priority filter (the copy of
    // the m_priorlimit selection)?  A position without record logs the
    // inconsistency and fails.
    bool MemoPassesFilter(int position);
    void DrawMemoShapes();
    void SaveMemos();
    void ExportMemos();
    bool PrepareAudioSource();
    void LoadScript();
    // MP3 sources: the outside programs (program directory, then PATH; a
    // missing one is logged), the two child runs and their ends (status 0
    // success; on failure the run's output file is deleted).
    bool ToolExists(const wxString& name);
    wxString ToolPath(const wxString& name) const;
    wxString ProgramDirectory() const;
    wxString RecordingWavPath() const;
    void StartMp3Download(const wxString& url, const wxString& mp3Path);
    void StartMp3Decode();
    // The base path and WAV path of the recording that a pending MP3 download
    // or decode is for (the read that asked for it has stopped).
    wxString m_sourceBasePath;
    wxString m_sourceWavPath;
    void Mp3DownloadTerminated(int status, const wxString& mp3Path);
    void Mp3DecodeTerminated(int status, const wxString& wavPath);
    // Kills a running child and deletes its partial output (the window goes).
    void StopMp3Children();
    // Script excerpt and image items ("[EslScript]=", "[ImageMemo]=") of a
    // memo: the excerpt an item stands for (empty when invalid), and the
    // shape that shows the item at (x, y) with record index and priority.
    // Make* return the shape so the memo operations can add it or put it in
    // the place of an older one (null, after a log line, only when the text
    // lacks its key); Show* add it to m_canvasPanel.
    wxString ScriptExcerpt(const wxString& itemText) const;
    std::unique_ptr<DragShape> MakeExcerptShape(const wxString& itemText, int x, int y, int index, int priority);
    std::unique_ptr<DragShape> MakeImageShape(const wxString& itemText, int x, int y, int index, int priority);
    void ShowExcerptItem(const wxString& itemText, int x, int y, int index, int priority);
    void ShowImageItem(const wxString& itemText, int x, int y, int index, int priority);
    void StartTour(bool fromNext);
    void StopTour();
    // Stops a running tour without handling any event and returns once its
    // thread has ended: the window is going away.
    void EndTourForClose();
    void LeaveCurrentMemo();

    // --- IProcMemoListener ---
    void SaveMemoPositions() override;
    void RestoreMemoPositions() override;
    void ShowMemoAndPlay(int memoId) override;
    void ShowLastMemo() override;
    void ShowNextMemo(int memoId) override;
    void ShowPrevMemo(int memoId) override;
    void ComputeMemoView(int memoId) override;
    void UpdateParamMemo(int memoId) override;
    void AddMemoAt(int x, int y, const wxString& text) override;
    void EditMemo(int memoId, int recordIndex) override;
    void DeleteMemo(int memoId, int recordIndex) override;
    void SortMemosByTime() override;
    void MoveMemoFirst(int memoId) override;
    void MoveMemoLast(int memoId) override;
    void PlayRange() override;
    void StopSound() override;
    void Redraw() override;
    void SaveMemosCommand() override;
    void ShowScriptTemporarily() override;
    void HideScriptTemporarily() override;
    void ShowStandardResult() override;
    void ShowRecoveryResult() override;
    void ZoomToPlayRange() override;
    void ResetSectionView() override;
    void ComputeView() override;
    void SetMemoPriority(int memoId, int priority) override;
    void TallyPriorities() override;
    void ExtractPitch() override;
    std::optional<readout::SampleScale> CanvasScale(const myCanvasPanel* canvas) const override;

    // ---------------------------------------------------------------
    // Members, in the order the window keeps them.
    wxPanel* m_panel = nullptr;
    wxBoxSizer* m_sizerFrame = nullptr;
    wxString m_loadedParamText;       // parameter text as shown after loading
    wxString m_savedUserParamText;    // user's text set aside during continuous play
    wxString m_confirmedParamText;    // replaced at every successful confirmation
    wxTextCtrl* m_text = nullptr;
    wxTextCtrl* m_decttext = nullptr;
    wxTextCtrl* m_postext = nullptr;
    wxTextCtrl* m_filenametext = nullptr;
    wxTextCtrl* m_jumptext = nullptr;
    wxTextCtrl* m_searchtext = nullptr;
    wxSlider* m_slider = nullptr;
    myCanvasPanel* m_canvasPanelUp = nullptr;
    myCanvasPanel* m_canvasPanel = nullptr;
    myCanvasPanel* m_canvasPanelSub = nullptr;
    myCanvasPanel* m_canvasPanelSub2 = nullptr;
    std::vector<wxString> m_scriptLines;
    // The memo lists m_titleSubMemos, m_termLists and m_paramMemos.
    CMemoStore m_memoStore;
    int32_t m_currentMemo = -1;
    int32_t m_prevMemo = -1;
    int32_t m_memoSectionLength = 0;
    wxString m_savedMemoText;
    wxListBox* m_lboxLog = nullptr;
    std::unique_ptr<LboxLogger> m_logTarget;
    std::unique_ptr<wxProgressDialog> m_dlgProgress;
    // The cancel flag with its lock.  The worker thread holds its own
    // reference, so the lock lives as long as anyone can still take it.
    struct CancelState {
        wxCriticalSection lock;
        bool flag = false;
        bool Get() { wxCriticalSectionLocker locker(lock); return flag; }
        void Set(bool value) { wxCriticalSectionLocker locker(lock); flag = value; }
        // The last progress value the worker posted: the GUI thread skips
        // an update that a newer one follows in the queue.
        std::atomic<int> posted{-1};
    };
    std::shared_ptr<CancelState> m_cancel = std::make_shared<CancelState>();
    bool m_ignoreNextThumbTrack = false;
    wxCheckBox* m_nonDispScript = nullptr;
    wxCheckBox* m_playMute = nullptr;
    bool m_playMuteCopy = false;
    wxString m_filePath;
    std::unique_ptr<RangeSound> m_sound;
    wxString m_fileName;
    wxString m_basePath;
    wxCheckBox* m_playNoSpect = nullptr;
    bool m_playNoSpectCopy = false;
    std::unique_ptr<MMBoardFile> m_streamFile;
    wxTimer m_refreshTimerStreamPlay;
    wxCheckBox* m_containBlank = nullptr;
    bool m_containBlankCopy = false;
    wxChoice* m_priorlimit = nullptr;
    int32_t m_priorlimitCopy = 0;
    wxCheckBox* m_containSsft = nullptr;
    bool m_containSsftCopy = false;
    // Shown as "[ExcutionSec]="; the tour thread reads it for its pauses.
    std::atomic<double> m_frameSeconds = 0.0;
    wxString m_memoHeaderLine;
    wxString m_memoCompanionText;
    int32_t m_dataOrigin = 0;         // 0 wav, 1 memo file, 2 old memo file, 3 transcript
    // A memo tour or search runs; the tour thread clears it when it ends.
    std::atomic<bool> m_busy = false;
    // The running (or last) memo tour's stop request and handled memos;
    // null when no tour was started since the last stop.
    std::shared_ptr<playback::TourSignal> m_tour;
    std::unique_ptr<CWavPara> m_wavePara;
    std::unique_ptr<CWorkMemory> m_workPara;
    wxTimer m_refreshTimer;
    int32_t m_markRemaining = 0;      // play mark: ms left
    int32_t m_markPosition = 0;       // play mark: frame-relative sample
    int32_t m_markStep = 0;           // play mark: samples per tick
    wxCriticalSection m_workLock;
    wxTimer m_playGuardTimer;
    bool m_playGuard = false;
    wxTimer m_mp3downloadTimer;
    std::unique_ptr<wxProgressDialog> m_mp3downloadCancelMsg;
    wxTimer m_mp3decodeTimer;
    std::unique_ptr<wxProgressDialog> m_mp3decodeCancelMsg;
    long m_downloadPid = 0;
    long m_decodePid = 0;
    wxString m_downloadText;
    wxString m_decodeText;
    bool m_downloadKillSent = false;  // Cancel kills a child once
    bool m_decodeKillSent = false;
    std::vector<uint8_t> m_rangeImage;  // WAV image of the latest range play

    // --- playback state ---
    // Range play of the frame waveform's play range; a memo play stays
    // silent while m_playMute is checked.
    void PlaySelectedRange(bool memoPlay);
    // The play mark over [start, start + length) of the frame.
    void StartPlayMark(int32_t start, int32_t length);
    void StopPlayMark();
    // Pages forward by one section limit; false when the section stayed.
    // shortfall: how much less than a whole section limit it moved.
    bool AdvanceSection(int32_t& shortfall);
    // A recording with samples is loaded.
    bool HasRecording() const;

    // Playback speed (percent, 50 to 150) and repeat of the play range.
    wxChoice* m_playSpeed = nullptr;     // "再生速度"
    wxCheckBox* m_playRepeat = nullptr;  // "&繰り返し"
    wxChoice* m_repeatPause = nullptr;   // pause after each pass: 0, 1 or 2 lengths
    int32_t m_playSpeedCopy = 100;       // speed of the play in progress
    // The chosen speed for other threads (the tour paces its pauses by it).
    std::atomic<int32_t> m_playSpeedNow = 100;
    std::unique_ptr<LoopedRangeSound> m_loopSound;  // range play at a speed, or repeated
    int32_t m_markRangeStart = 0;        // range the mark of a repeated play covers
    int32_t m_markRangeLength = 0;
    uint32_t m_markPass = 0;             // pass of a repeated play the mark follows
    bool m_markWaiting = false;          // the mark waits for the next pass
    int32_t PlaySpeed() const;
    void SetPlaySpeed(int32_t percent);
    // The speed and repeat controls of the playback group, and the menu
    // items of the speed shortcuts; both bind their handlers.
    void AddSpeedControls(wxWindow* parent, wxSizer* box);
    void AddSpeedMenuItems(wxMenu* menu);
    // --- end of playback state ---

private:
    // Draws every panel afresh from the data, with the memo shapes where they
    // were (Redraw, and the end of a memo tour).
    void RerenderPanels();
    void BuildLayout();
    void BuildMenus();
    void FitToLayout();
    void BindCommands();

    // handlers
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnMemoMenu(wxCommandEvent& event);
    void OnReadCommand(wxCommandEvent& event);
    void OnSaveCommand(wxCommandEvent& event);
    void OnPlayCommand(wxCommandEvent& event);
    void OnStopCommand(wxCommandEvent& event);
    void OnRestore(wxCommandEvent& event);
    void OnConfirm(wxCommandEvent& event);
    void OnComputeCommand(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnSearch(wxCommandEvent& event);
    void OnStepButton(wxCommandEvent& event);
    void OnJump(wxCommandEvent& event);
    void OnSlider(wxScrollEvent& event);
    void OnContinuousPlay(wxCommandEvent& event);
    void OnContinuousStop(wxCommandEvent& event);
    void OnTourCommand(wxCommandEvent& event);
    void OnWorkerEvent(wxCommandEvent& event);
    void OnTourEvent(wxCommandEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);
    void OnStreamTimer(wxTimerEvent& event);
    void OnPlayGuardTimer(wxTimerEvent& event);
    void OnSpeedCommand(wxCommandEvent& event);
    void OnMp3Timer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCharHook(wxKeyEvent& event);
};
