// Construction of the main window: layout, menus, status bar, timers and the
// command table.
#include "app/MyFrame.h"

#include <wx/aboutdlg.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>

#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "app/ProgramIcon.h"
#include "app/log/LboxLogger.h"
#include "canvas/gui/myCanvasPanel.h"
#include "playback/gui/SoundPlayer.h"
#include "playback/gui/StretchedSound.h"
#include "wave/CWavPara.h"

namespace {

// The id is what ties a button to its handler in BindCommands. The size is also set as the
// minimum, because the sizer lays the button out from its minimum size. The parent window owns the
// button, so callers may drop the returned pointer.
wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const wxString& label, wxSize size,
                    int flags = wxEXPAND, int border = 0)
{
    auto* button = new wxButton(parent, id, label, wxDefaultPosition, size);
    button->SetMinSize(size);
    sizer->Add(button, 0, flags, border);
    return button;
}

// The box has no id of its own and no handler here: its state is read through the returned pointer
// when needed, as OnWorkerEvent does with m_containSsft. Callers must therefore keep the pointer.
wxCheckBox* AddCheckBox(wxWindow* parent, wxSizer* sizer, const wxString& label)
{
    auto* box = new wxCheckBox(parent, wxID_ANY, label);
    sizer->Add(box, 0, wxLEFT | wxRIGHT, 5);
    return box;
}

// A fixed gap two pixels high between the rows of a vertical box.
void AddSpacer(wxSizer* sizer) { sizer->Add(0, 2, 0, wxEXPAND); }

}  // namespace

// The order of the steps matters. BuildLayout creates the controls that the later steps use, the
// menu and status bars must exist before FitToLayout measures the window, and BindCommands
// attaches a handler to m_filenametext. The timers only learn their owner and id here; their ticks
// reach the handlers bound under the same ids.
MyFrame::MyFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title),
      m_refreshTimerStreamPlay(this, ID_STREAM_TIMER),
      m_wavePara(std::make_unique<CWavPara>()),
      m_workPara(std::make_unique<CWorkMemory>()),
      m_refreshTimer(this, ID_REFRESH_TIMER),
      m_playGuardTimer(this, ID_PLAY_GUARD_TIMER),
      m_mp3downloadTimer(this, ID_MP3_DOWNLOAD_TIMER),
      m_mp3decodeTimer(this, ID_MP3_DECODE_TIMER)
{
    SetIcons(ProgramIcons());
    BuildLayout();
    BuildMenus();

    wxStatusBar* status = CreateStatusBar(2, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE);
    status->SetStatusText("Welcome to wideband phase restoration application!", 0);
    FitToLayout();

    BindCommands();
    m_decttext->SetFocus();
}

// Tears down in order of dependence: first the threads and child processes, then the timers, then
// the objects that use the frame's buffers or windows. The members and child windows themselves
// are destroyed only after this body, so everything released here can still reach them.
MyFrame::~MyFrame()
{
    // No tour thread may outlive the window it posts to.
    EndTourForClose();
    StopMp3Children();
    // The timers stop before the sounds and dialogs go, so no new tick is raised while those are
    // being released.
    m_refreshTimer.Stop();
    m_refreshTimerStreamPlay.Stop();
    m_playGuardTimer.Stop();
    m_mp3downloadTimer.Stop();
    m_mp3decodeTimer.Stop();
    // Sound objects reference the frame's buffers: release them first.
    m_streamFile.reset();
    m_sound.reset();
    m_loopSound.reset();
    // Dialogs owned here are child windows too: delete them before the
    // window system destroys the children, never twice.
    m_dlgProgress.reset();
    m_mp3downloadCancelMsg.reset();
    m_mp3decodeCancelMsg.reset();
    // The log target writes into m_lboxLog, which dies with the panel.
    m_logTarget.reset();
}

// Builds all controls on m_panel, row by row from top to bottom, in the vertical sizer
// m_sizerFrame. The window system owns the controls; the members are plain pointers, valid as long
// as the panel lives. A row's place on screen follows from the order of the Add calls, not from
// the order of creation.
void MyFrame::BuildLayout()
{
    m_panel = new wxPanel(this, wxID_ANY);
    wxWindow* p = m_panel;
    m_sizerFrame = new wxBoxSizer(wxVERTICAL);
    m_sizerFrame->SetMinSize(900, 750);

    // Row 1: main buttons, parameter text, overview canvases.
    auto* sizerParaBtn = new wxBoxSizer(wxHORIZONTAL);
    {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, p, "&メインパネル");
        // Controls inside a titled box are children of the static box, not of the panel, here and
        // in the boxes below.
        wxWindow* b = box->GetStaticBox();
        const wxSize size(120, 20);
        AddButton(b, box, ID_READ, "&読込", size);
        AddButton(b, box, ID_SAVE, "&メモ保存", size);
        AddButton(b, box, ID_CONFIRM, "&パラメータ確認", size);
        AddButton(b, box, ID_EXPORT, "&wavエクスポート", size);
        AddButton(b, box, ID_RESTORE, "&再描画", size);
        sizerParaBtn->Add(box, 0);
    }
    {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, p, "&パラメータパネル");
        m_text = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxSize(350, 100),
                                wxTE_MULTILINE);
        m_text->SetMinSize(wxSize(350, 100));
        box->Add(m_text, 0, wxEXPAND);
        sizerParaBtn->Add(box, 0);
    }
    {
        auto* sizerCanvasSub = new wxBoxSizer(wxVERTICAL);
        m_canvasPanelSub = new myCanvasPanel(p, this);
        m_canvasPanelSub2 = new myCanvasPanel(p, this);
        // Equal proportions split the height evenly between the two canvases. The column itself
        // has proportion 1 in the row, so it takes the width left over by the two boxes.
        sizerCanvasSub->Add(m_canvasPanelSub, 1, wxEXPAND);
        sizerCanvasSub->Add(m_canvasPanelSub2, 1, wxEXPAND);
        sizerParaBtn->Add(sizerCanvasSub, 1, wxEXPAND);
    }
    m_sizerFrame->Add(sizerParaBtn, 0, wxEXPAND);

    // Row 2: file name, step buttons, position, jumps.
    auto* sizerCtrlBtns = new wxBoxSizer(wxHORIZONTAL);
    m_filenametext = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(250, 25), wxTE_READONLY);
    sizerCtrlBtns->Add(m_filenametext, 0);
    const wxSize step(40, 25);
    // The six step buttons share one handler, bound as an id range, so a new step button needs an
    // id inside that range to work.
    AddButton(p, sizerCtrlBtns, ID_STEP_LLLEFT, "<<<", step, 0);
    AddButton(p, sizerCtrlBtns, ID_STEP_LLEFT, "<<", step, 0);
    AddButton(p, sizerCtrlBtns, ID_STEP_LEFT, "<", step, 0);
    m_postext = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    sizerCtrlBtns->Add(m_postext, 1, wxEXPAND);
    AddButton(p, sizerCtrlBtns, ID_STEP_RIGHT, ">", step, 0);
    AddButton(p, sizerCtrlBtns, ID_STEP_RRIGHT, ">>", step, 0);
    AddButton(p, sizerCtrlBtns, ID_STEP_RRRIGHT, ">>>", step, 0);
    AddButton(p, sizerCtrlBtns, ID_JUMP_START, "|<", step, 0);
    AddButton(p, sizerCtrlBtns, ID_JUMP_BACK, "<<<<", wxSize(60, 25), 0);
    // Editable, unlike the file name and the position in the same row, which are read-only.
    m_jumptext = new wxTextCtrl(p, wxID_ANY, "441000");
    sizerCtrlBtns->Add(m_jumptext, 1, wxEXPAND);
    AddButton(p, sizerCtrlBtns, ID_JUMP_FORWARD, ">>>>", wxSize(60, 25), 0);
    m_sizerFrame->Add(sizerCtrlBtns, 0, wxEXPAND);

    // Row 3: frame position slider.
    m_slider = new wxSlider(p, ID_SLIDER, 0, 0, 1000, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    m_sizerFrame->Add(m_slider, 0, wxEXPAND | wxALL, 5);

    // Rows 4-6: frame waveform, main canvas, free text line.
    m_canvasPanelUp = new myCanvasPanel(p, this);
    // This row has proportion 0 in the sizer, so it keeps its 80 pixels of height when the window
    // grows.
    m_canvasPanelUp->SetMinSize(wxSize(700, 80));
    m_sizerFrame->Add(m_canvasPanelUp, 0, wxEXPAND);
    m_canvasPanel = new myCanvasPanel(p, this);
    // The only row with a proportion above 0: all extra height of the window goes to the main
    // canvas.
    m_sizerFrame->Add(m_canvasPanel, 1, wxEXPAND);
    m_decttext = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(700, 20), wxTE_CENTRE);
    m_decttext->SetMinSize(wxSize(700, 20));
    m_sizerFrame->Add(m_decttext, 0, wxEXPAND);

    // Row 7: play, log, search and memo panels.
    auto* sizerPlayLog = new wxBoxSizer(wxHORIZONTAL);
    {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, p, "&再生パネル");
        wxWindow* b = box->GetStaticBox();
        AddButton(b, box, ID_CONT_PLAY, "&連続再生", wxSize(100, 20));
        AddSpacer(box);
        AddButton(b, box, ID_CONT_STOP, "&連続再生停止", wxSize(100, 20));
        AddSpacer(box);
        m_nonDispScript = AddCheckBox(b, box, "&スクリプト非表示");
        AddSpacer(box);
        m_playNoSpect = AddCheckBox(b, box, "&周波数非表示");
        AddSpacer(box);
        AddSpeedControls(b, box);
        sizerPlayLog->Add(box, 0);
    }
    {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, p, "&ログパネル");
        box->SetMinSize(600, 100);
        m_lboxLog = new wxListBox(box->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(500, 50));
        m_lboxLog->SetMinSize(wxSize(500, 50));
        box->Add(m_lboxLog, 1, wxEXPAND);
        sizerPlayLog->Add(box, 0, wxEXPAND);
        // From here on every log message goes to the log panel.
        m_logTarget = std::make_unique<LboxLogger>(m_lboxLog, wxLog::GetActiveTarget());
        // wxLog keeps only a plain pointer, while m_logTarget owns the logger. The list box has to
        // exist by now, and the previously active target is handed to the logger before it is
        // replaced.
        wxLog::SetActiveTarget(m_logTarget.get());
    }
    {
        auto* sizerSearchMemo = new wxStaticBoxSizer(wxVERTICAL, p, "&検索パネル");
        wxWindow* b = sizerSearchMemo->GetStaticBox();
        AddButton(b, sizerSearchMemo, ID_SEARCH_RIGHT, "|>>>>>", wxSize(120, 20));
        m_searchtext = new wxTextCtrl(b, wxID_ANY, "", wxDefaultPosition, wxSize(120, 20));
        sizerSearchMemo->Add(m_searchtext, 1, wxEXPAND);
        AddButton(b, sizerSearchMemo, ID_SEARCH_LEFT, "<<<<<|", wxSize(120, 20));
        m_playMute = AddCheckBox(b, sizerSearchMemo, "消音");
        // The position in this array is the selection number: 0 for high priority and above, 1 for
        // medium and above, 2 for all. Code that reads the selection depends on this order, and
        // the count passed to wxChoice must match the array.
        const wxString priorities[] = {"優先度 高 以上", "優先度 中 以上", "全て"};
        // GTK draws a choice no lower than its natural height: ask for 120
        // wide and let the toolkit pick the height so the box makes room.
        m_priorlimit = new wxChoice(b, wxID_ANY, wxDefaultPosition, wxSize(120, -1), 3, priorities);
        // A new wxChoice has nothing selected, so a valid limit is set from the start, the
        // strictest one.
        m_priorlimit->SetSelection(0);
        sizerSearchMemo->Add(m_priorlimit, 0, wxEXPAND);
        sizerPlayLog->Add(sizerSearchMemo, 0);
    }
    {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, p, "&メモパネル");
        wxWindow* b = box->GetStaticBox();
        AddButton(b, box, ID_TOUR, "&メモ順次表示", wxSize(120, 20));
        m_containSsft = AddCheckBox(b, box, "&時間-周波数表示を含む");
        m_containBlank = AddCheckBox(b, box, "&無音部分を設ける");
        AddButton(b, box, ID_TOUR_STOP, "&停止", wxSize(120, 19));
        AddButton(b, box, ID_TOUR_CONT, "&メモ順次表示(続き)", wxSize(120, 20));
        sizerPlayLog->Add(box, 0);
    }
    m_sizerFrame->Add(sizerPlayLog, 0, wxEXPAND);

    // The panel takes ownership of the sizer and, through it, of all nested sizers.
    m_panel->SetSizer(m_sizerFrame);
}

// Has to run after the layout, the menu bar and the status bar are in place, since the size is
// taken from what exists at this moment.
void MyFrame::FitToLayout()
{
    // The frame opens at the smallest size that holds everything (menu bar
    // and status bar included) and cannot be made smaller.
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(frameSizer);
    // Fits the frame around the sizer's minimum, so that GetSize on the next line returns the
    // fitted outer size, borders and bars included.
    frameSizer->SetSizeHints(this);
    SetMinSize(GetSize());
}

// The text after the tab in a label is the keyboard shortcut, and the last argument is the help
// text for the status bar. Reading and saving have menu ids separate from their button ids;
// BindCommands leads both to the same handler. The menu bar takes ownership of the menus, and the
// frame takes that of the bar.
void MyFrame::BuildMenus()
{
    auto* fileMenu = new wxMenu;
    fileMenu->Append(ID_READ_MENU, "&読込\tAlt-R", "Read data");
    fileMenu->Append(ID_SAVE_MENU, "&メモ保存\tAlt-S", "Save memo");
    fileMenu->Append(ID_QUIT, "&終了\tAlt-X", "Quit this program");

    auto* memoMenu = new wxMenu;
    memoMenu->Append(ID_SHOW_SCRIPT, "&スクリプトを一時的に表示\tF7", "Show Script");
    memoMenu->Append(ID_HIDE_SCRIPT, "&スクリプトを一時的に非表示\tF8", "Hide Script");
    memoMenu->Append(ID_PLAY, "&再生\tF9", "Play sound");
    memoMenu->Append(ID_STOP, "&停止\tF10", "Stop sound");
    AddSpeedMenuItems(memoMenu);
    memoMenu->Append(ID_PREV_MEMO, "&前のメモへ\tF11", "Prev Memo");
    memoMenu->Append(ID_NEXT_MEMO, "&次のメモへ\tF12", "Next Memo");

    auto* helpMenu = new wxMenu;
    helpMenu->Append(ID_ABOUT, "&Larkspanについて...", "Show about dialog");

    auto* bar = new wxMenuBar;
    bar->Append(fileMenu, "&ファイル");
    bar->Append(memoMenu, "&メモ");
    bar->Append(helpMenu, "&ヘルプ");
    SetMenuBar(bar);
}

// Connects ids to handlers. Where two ids are given they are the inclusive ends of a range, so
// these lines rely on the numeric order in IdList.h: moving or inserting an id there can drop a
// command from its handler or send a foreign one to it.
void MyFrame::BindCommands()
{
    Bind(wxEVT_MENU, &MyFrame::OnQuit, this, ID_QUIT);
    Bind(wxEVT_MENU, &MyFrame::OnAbout, this, ID_ABOUT);
    // OnMemoMenu switches on four ids, so the next-memo and show-script ids must lie between these
    // two.
    Bind(wxEVT_MENU, &MyFrame::OnMemoMenu, this, ID_PREV_MEMO, ID_HIDE_SCRIPT);
    Bind(wxEVT_MENU, &MyFrame::OnReadCommand, this, ID_READ_MENU);
    Bind(wxEVT_BUTTON, &MyFrame::OnReadCommand, this, ID_READ);
    Bind(wxEVT_MENU, &MyFrame::OnSaveCommand, this, ID_SAVE_MENU);
    Bind(wxEVT_BUTTON, &MyFrame::OnSaveCommand, this, ID_SAVE);
    Bind(wxEVT_MENU, &MyFrame::OnPlayCommand, this, ID_PLAY);
    Bind(wxEVT_MENU, &MyFrame::OnStopCommand, this, ID_STOP);
    Bind(wxEVT_BUTTON, &MyFrame::OnRestore, this, ID_RESTORE);
    Bind(wxEVT_BUTTON, &MyFrame::OnConfirm, this, ID_CONFIRM);
    // ComputeView calls this handler directly with an event of the same id, so both ways start a
    // run alike.
    Bind(wxEVT_MENU, &MyFrame::OnComputeCommand, this, ID_COMPUTE);
    Bind(wxEVT_BUTTON, &MyFrame::OnExport, this, ID_EXPORT);
    Bind(wxEVT_BUTTON, &MyFrame::OnSearch, this, ID_SEARCH_LEFT, ID_SEARCH_RIGHT);
    Bind(wxEVT_BUTTON, &MyFrame::OnStepButton, this, ID_STEP_LLLEFT, ID_STEP_RRRIGHT);
    Bind(wxEVT_BUTTON, &MyFrame::OnJump, this, ID_JUMP_START, ID_JUMP_FORWARD);
    // One drag raises a track event for each move, then a release and a changed event, so OnSlider
    // can run several times for the same final position.
    Bind(wxEVT_SCROLL_TOP, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_BOTTOM, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_LINEUP, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_LINEDOWN, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_PAGEUP, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_PAGEDOWN, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_THUMBTRACK, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_THUMBRELEASE, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_SCROLL_CHANGED, &MyFrame::OnSlider, this, ID_SLIDER);
    Bind(wxEVT_BUTTON, &MyFrame::OnContinuousPlay, this, ID_CONT_PLAY);
    Bind(wxEVT_BUTTON, &MyFrame::OnContinuousStop, this, ID_CONT_STOP);
    Bind(wxEVT_BUTTON, &MyFrame::OnTourCommand, this, ID_TOUR_STOP, ID_TOUR_CONT);
    // The worker thread queues these events, and they are handled here on the GUI thread: values
    // from 0 to 100 are progress, -1 is the end of the run.
    Bind(wxEVT_MENU, &MyFrame::OnWorkerEvent, this, ID_WORKER_EVENT);
    Bind(wxEVT_MENU, &MyFrame::OnTourEvent, this, ID_TOUR_COMPUTE, ID_TOUR_SHOW);
    Bind(wxEVT_TIMER, &MyFrame::OnRefreshTimer, this, ID_REFRESH_TIMER);
    Bind(wxEVT_TIMER, &MyFrame::OnStreamTimer, this, ID_STREAM_TIMER);
    Bind(wxEVT_TIMER, &MyFrame::OnPlayGuardTimer, this, ID_PLAY_GUARD_TIMER);
    // Both MP3 timers share one handler, which can tell them apart only by the event's id.
    Bind(wxEVT_TIMER, &MyFrame::OnMp3Timer, this, ID_MP3_DOWNLOAD_TIMER);
    Bind(wxEVT_TIMER, &MyFrame::OnMp3Timer, this, ID_MP3_DECODE_TIMER);
    Bind(wxEVT_SIZE, &MyFrame::OnSize, this);
    Bind(wxEVT_CHAR_HOOK, &MyFrame::OnCharHook, this);
    // Skip lets the control handle its own resize first; CallAfter puts off ShowFileNameEnd until
    // the current event is done, when the new width is in force.
    m_filenametext->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { ShowFileNameEnd(); });
    });
}

// Called once the frame is shown. The pictures of all four canvases are created even when no file
// is named, because the window needs them either way. The memo role of the main canvas and of the
// upper overview is set before their pictures are made.
void MyFrame::ProcessCommandLine(const wxString& param)
{
    m_canvasPanelUp->CreatePicture();
    m_canvasPanel->m_memoRole = 1;
    m_canvasPanel->CreatePicture();
    m_canvasPanelSub->m_memoRole = 1;
    m_canvasPanelSub->CreatePicture();
    m_canvasPanelSub2->CreatePicture();

    if (param.empty())
        return;
    wxLogMessage("command line param = %s", param);
    // ReadData takes no argument, so the path and the name have to be set before the call; both
    // start as the text given on the command line.
    m_filePath = param;
    m_fileName = param;
    ReadData();
}

// The true forces the close: a close handler cannot veto it.
void MyFrame::OnQuit(wxCommandEvent&) { Close(true); }

wxAboutDialogInfo MyFrame::AboutInfo() const
{
    wxAboutDialogInfo info;
    info.SetName("Larkspan");
    info.SetDescription("Spoken-recording study tool with wideband phase restoration.");
    info.SetIcon(ProgramIcon(128));
    return info;
}

void MyFrame::OnAbout(wxCommandEvent&)
{
    wxAboutBox(AboutInfo(), this);
}

// A negative m_currentMemo means that no memo is shown. The test covers all four commands, so
// showing or hiding the script is also refused then, with a log line.
void MyFrame::OnMemoMenu(wxCommandEvent& event)
{
    if (m_currentMemo < 0) {
        wxLogMessage("メモのある位置にいません。まず適当なメモを表示してください");
        return;
    }
    switch (event.GetId()) {
    case ID_PREV_MEMO: ShowPrevMemo(m_currentMemo); break;
    case ID_NEXT_MEMO: ShowNextMemo(m_currentMemo); break;
    case ID_SHOW_SCRIPT: ShowScriptTemporarily(); break;
    case ID_HIDE_SCRIPT: HideScriptTemporarily(); break;
    default: break;
    }
}

void MyFrame::OnSize(wxSizeEvent& event)
{
    // The panel is stretched over the client area at once; Skip then lets the frame's own size
    // handling go on.
    if (m_panel)
        m_panel->SetSize(GetClientSize());
    event.Skip();
}

void MyFrame::OnCharHook(wxKeyEvent& event)
{
    // Arrow keys inside a text control move its caret: that is no request
    // for another memo and leaves the log alone.  The window with the focus,
    // or the one the key was sent to when the toolkit names none.
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus)
        focus = wxDynamicCast(event.GetEventObject(), wxWindow);
    // wxTextEntry is a side base of the text controls, not a wxWindow, hence the dynamic_cast
    // across the classes. A null focus gives null as well and falls through to the key switch.
    if (dynamic_cast<wxTextEntry*>(focus) != nullptr) {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode()) {
    case WXK_LEFT: wxLogMessage("prev memo by left key."); break;
    case WXK_RIGHT: wxLogMessage("next memo by right key."); break;
    default: break;
    }
    // Without Skip the hook would swallow every key before the focused control or a menu shortcut
    // could get it.
    event.Skip();
}
