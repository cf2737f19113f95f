// Playback speed and repeat of the main window: the controls of the playback
// group, the speed shortcuts and their menu items.  The speed is read at
// every play start; a change applies from the next play.
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include "app/IdList.h"
#include "app/MyFrame.h"
#include "playback/RangeRender.h"
#include "playback/SpeechStretcher.h"

namespace {

wxString SpeedLabel(int percent) { return wxString::FromUTF8(playback::FormatSpeed(percent) + "倍"); }

}  // namespace

void MyFrame::AddSpeedControls(wxWindow* parent, wxSizer* box)
{
    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    speedRow->Add(new wxStaticText(parent, wxID_ANY, "再生速度"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    wxArrayString speeds;
    // Entry i of the control is SpeedAt(i). PlaySpeed and SetPlaySpeed translate by that index, so
    // the entries must keep this order with nothing put between them.
    for (int i = 0; i < playback::kSpeedCount; ++i)
        speeds.Add(SpeedLabel(playback::SpeedAt(i)));
    m_playSpeed = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, speeds);
    m_playSpeed->SetSelection(playback::SpeedIndex(playback::kNormalSpeed));
    m_playSpeed->SetToolTip("ピッチを保ったまま再生の速さを変えます (Ctrl+Down / Ctrl+Up / Ctrl+0)");
    speedRow->Add(m_playSpeed, 1, wxEXPAND);
    box->Add(speedRow, 0, wxEXPAND);
    box->Add(0, 2, 0, wxEXPAND);

    auto* repeatRow = new wxBoxSizer(wxHORIZONTAL);
    m_playRepeat = new wxCheckBox(parent, wxID_ANY, "&繰り返し");
    m_playRepeat->SetToolTip("再生範囲を停止 (F10) まで繰り返します");
    repeatRow->Add(m_playRepeat, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    const wxString pauses[playback::kRepeatPauseChoices] = {"休止なし", "休止 ×1", "休止 ×2"};
    m_repeatPause = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 playback::kRepeatPauseChoices, pauses);
    m_repeatPause->SetSelection(0);
    m_repeatPause->SetToolTip("繰り返しの間の休止: なし、範囲の長さ、その 2 倍");
    repeatRow->Add(m_repeatPause, 1, wxEXPAND);
    box->Add(repeatRow, 0, wxEXPAND);
    box->Add(0, 2, 0, wxEXPAND);

    // The toolkit sends this event for the user's choice but not for SetSelection, so SetPlaySpeed
    // updates m_playSpeedNow itself. The tour thread loads that copy because it must not touch the
    // control.
    m_playSpeed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_playSpeedNow = PlaySpeed();
        wxLogMessage("再生速度を %s にしました。", SpeedLabel(PlaySpeed()));
    });
}

void MyFrame::AddSpeedMenuItems(wxMenu* menu)
{
    menu->Append(ID_SPEED_SLOWER, "&再生速度を下げる\tCtrl-Down", "Slower playback");
    menu->Append(ID_SPEED_FASTER, "&再生速度を上げる\tCtrl-Up", "Faster playback");
    menu->Append(ID_SPEED_NORMAL, "&再生速度を標準に\tCtrl-0", "Normal playback speed");
    // One binding covers the whole id range, so ID_SPEED_FASTER must lie between the other two
    // ids.
    Bind(wxEVT_MENU, &MyFrame::OnSpeedCommand, this, ID_SPEED_SLOWER, ID_SPEED_NORMAL);
}

// Falls back to normal speed while the control does not exist or has nothing selected, so callers
// need no check of their own.
int32_t MyFrame::PlaySpeed() const
{
    if (!m_playSpeed || m_playSpeed->GetSelection() == wxNOT_FOUND)
        return playback::kNormalSpeed;
    return playback::SpeedAt(m_playSpeed->GetSelection());
}

void MyFrame::SetPlaySpeed(int32_t percent)
{
    if (!m_playSpeed)
        return;
    const int32_t before = PlaySpeed();
    m_playSpeed->SetSelection(playback::SpeedIndex(percent));
    // Read back from the control, not taken from percent, so that the copy matches the entry
    // really selected; this has to follow SetSelection.
    m_playSpeedNow = PlaySpeed();
    // A request that changes nothing, such as normal speed when it is already selected, logs no
    // line.
    if (PlaySpeed() != before)
        wxLogMessage("再生速度を %s にしました。", SpeedLabel(PlaySpeed()));
}

void MyFrame::OnSpeedCommand(wxCommandEvent& event)
{
    // Steps start from the speed selected now, and all three commands go through SetPlaySpeed,
    // which keeps the control and the tour thread's copy in step.
    switch (event.GetId()) {
    case ID_SPEED_SLOWER: SetPlaySpeed(playback::SlowerSpeed(PlaySpeed())); break;
    case ID_SPEED_FASTER: SetPlaySpeed(playback::FasterSpeed(PlaySpeed())); break;
    case ID_SPEED_NORMAL: SetPlaySpeed(playback::kNormalSpeed); break;
    default: break;
    }
}
