// Moving through the recording: the frame inside the section (step buttons,
// slider), the section inside the recording (jumps, paging during continuous
// play), and the redraw command.
#include <wx/log.h>

#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "playback/PlaybackMath.h"
#include "wave/CWavPara.h"
#include "wave/ParamBlock.h"

namespace {

// The largest frame offset at which a whole frame still lies inside the
// section; negative when the frame does not fit at all.
int32_t UsableOffsetMax(const CWavPara& wave, const CWorkMemory& work)
{
    return std::min(wave.m_frameOffsetMax, wave.m_sectionLength - work.m_frameLength);
}

// The frame can be shown: a section, a frame buffer, and a frame that fits.
bool FrameUsable(const CWavPara& wave, const CWorkMemory& work)
{
    return wave.m_sectionSamples && work.m_frameSamples && work.m_fftSize <= wave.m_sectionLength &&
           UsableOffsetMax(wave, work) >= 0;
}

// Re-renders the canvases and leaves the current memo: what every move does
// before it changes the view.
void PrepareViewForMove(MyFrame& frame)
{
    frame.m_canvasPanelUp->RerenderWaveform();
    frame.LeaveCurrentMemo();
    frame.m_canvasPanel->ClearShapes();
    frame.m_canvasPanel->RerenderMain();
    frame.m_canvasPanelSub->RerenderOverview();
    frame.m_canvasPanelSub2->RerenderWaveform();
}

// Common start of every step and jump; false while a tour or search runs.
bool BeginMove(MyFrame& frame)
{
    if (frame.m_busy)
        return false;
    frame.StopSound();
    PrepareViewForMove(frame);
    return true;
}

void ShowSectionBand(MyFrame& frame)
{
    const CWavPara& wave = *frame.m_wavePara;
    const playback::Band band = playback::OverviewBand(wave.m_sectionStart, wave.m_sectionLength,
                                                       wave.m_totalLength, wave.m_overviewLength);
    frame.m_canvasPanelSub->ShowOverviewBand(band.first, band.end);
}

// Moves the section start by d (already clamped) and reloads its samples.
void ShiftSection(MyFrame& frame, int32_t d)
{
    CWavPara& wave = *frame.m_wavePara;
    wave.m_sectionStart += d;
    frame.m_canvasPanelSub2->ClearBand();
    wave.LoadSection();
}

std::optional<int32_t> JumpAmountText(const MyFrame& frame)
{
    return playback::ParseJumpAmount(std::string(frame.m_jumptext->GetValue().utf8_str()));
}

}  // namespace

void MyFrame::MoveFrame(int32_t newOffset)
{
    CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    if (!FrameUsable(wave, work) || work.m_dataLength < work.m_fftSize)
        return;
    wave.m_frameOffset = playback::ClampFrameOffset(newOffset, UsableOffsetMax(wave, work));
    const int32_t f = wave.m_frameOffset;
    const int32_t e = work.m_frameLength;

    AnalyseFrame();  // copies the frame and computes its single spectrum
    UpdatePositionText();
    const int16_t peakMax = wave.m_peak[0];
    const int16_t peakMin = wave.m_peak[1];
    m_canvasPanelSub2->SetWaveform(wave.m_sectionSamples.get(), wave.m_sectionLength, peakMax, peakMin);
    m_canvasPanelSub2->ShowBand(f, f + e);
    m_canvasPanelUp->SetWaveform(work.m_frameSamples.get(), e, peakMax, peakMin);
    m_canvasPanelUp->ClearBand();
    m_canvasPanelUp->Refresh();
    ShowFrameSpectrum();
    m_canvasPanel->Refresh();

    // The slider follows; its first drag event after this move is dropped.
    m_ignoreNextThumbTrack = true;
    SetSliderPosition(playback::OffsetToSlider(f, wave.m_samplesPerSliderUnit, wave.m_sliderUnits));
}

void MyFrame::SetSliderPosition(int value)
{
    m_slider->SetValue(value);
    // GTK moves the thumb only when it next lays the slider out; a window
    // painted at once (Update) before that shows the old thumb and nothing
    // draws the new one.  A repaint asked for after the command has run
    // draws it.
    CallAfter([this] { m_slider->Refresh(); });
}

void MyFrame::OnStepButton(wxCommandEvent& event)
{
    int32_t d = 0;
    switch (event.GetId()) {
    case ID_STEP_LLLEFT: d = -100; break;
    case ID_STEP_LLEFT: d = -20; break;
    case ID_STEP_LEFT: d = -1; break;
    case ID_STEP_RIGHT: d = 1; break;
    case ID_STEP_RRIGHT: d = 20; break;
    case ID_STEP_RRRIGHT: d = 100; break;
    default: return;
    }
    if (!BeginMove(*this))
        return;
    MoveFrame(m_wavePara->m_frameOffset + d);
}

void MyFrame::JumpToStart()
{
    if (!BeginMove(*this))
        return;
    CWavPara& wave = *m_wavePara;
    if (wave.m_totalLength < wave.m_sectionLimit)
        return;
    wave.m_sectionStart = 0;
    m_canvasPanelSub2->ClearBand();
    wave.LoadSection();
    MoveFrame(0);
    ResetSectionView();
    ShowSectionBand(*this);
}

void MyFrame::JumpBack()
{
    const std::optional<int32_t> amount = JumpAmountText(*this);
    if (!amount || !BeginMove(*this))
        return;
    CWavPara& wave = *m_wavePara;
    const auto d = playback::BackJumpAmount(wave.m_sectionStart, wave.m_totalLength, wave.m_sectionLimit, *amount);
    if (!d)
        return;
    ShiftSection(*this, -*d);
    // The frame keeps its place in the recording where the section allows.
    MoveFrame(wave.m_frameOffset + *d);
    ShowSectionBand(*this);
}

void MyFrame::JumpForward()
{
    const std::optional<int32_t> amount = JumpAmountText(*this);
    if (!amount || !BeginMove(*this))
        return;
    CWavPara& wave = *m_wavePara;
    const auto d = playback::ForwardJumpAmount(wave.m_sectionStart, wave.m_sectionLength, wave.m_totalLength,
                                               wave.m_sectionLimit, *amount);
    if (!d)
        return;
    ShiftSection(*this, *d);
    MoveFrame(wave.m_frameOffset - *d);
    ShowSectionBand(*this);
}

void MyFrame::OnJump(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_JUMP_START: JumpToStart(); break;
    case ID_JUMP_BACK: JumpBack(); break;
    case ID_JUMP_FORWARD: JumpForward(); break;
    default: break;
    }
}

bool MyFrame::AdvanceSection(int32_t& shortfall)
{
    shortfall = 0;
    if (m_busy)
        return false;
    PrepareViewForMove(*this);
    CWavPara& wave = *m_wavePara;
    const playback::Page page =
        playback::PageAmount(wave.m_sectionStart, wave.m_sectionLength, wave.m_totalLength, wave.m_sectionLimit);
    if (!page.moved)
        return false;
    ShiftSection(*this, page.amount);
    MoveFrame(wave.m_frameOffset - page.amount);
    shortfall = page.shortfall;
    ShowSectionBand(*this);
    return true;
}

void MyFrame::AdvanceSection()
{
    int32_t shortfall = 0;
    AdvanceSection(shortfall);
}

void MyFrame::OnSlider(wxScrollEvent& event)
{
    if (m_busy)
        return;
    const wxEventType type = event.GetEventType();
    const bool tracking = type == wxEVT_SCROLL_THUMBTRACK;
    if (!tracking && type != wxEVT_SCROLL_CHANGED)
        return;

    CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    if (tracking && m_ignoreNextThumbTrack) {
        // The event a programmatic move of the slider causes.
        m_ignoreNextThumbTrack = false;
    } else if (FrameUsable(wave, work)) {
        wave.m_frameOffset = playback::SliderToOffset(event.GetPosition(), wave.m_samplesPerSliderUnit,
                                                      UsableOffsetMax(wave, work));
        const int32_t f = wave.m_frameOffset;
        const int16_t peakMax = wave.m_peak[0];
        const int16_t peakMin = wave.m_peak[1];
        if (tracking) {
            // While dragging only the waveform follows; the frame buffer and
            // the spectrum wait for the end of the drag.
            UpdatePositionText();
            m_canvasPanelUp->SetWaveform(wave.m_sectionSamples.get() + f, work.m_frameLength, peakMax, peakMin);
            m_canvasPanelUp->ClearBand();
        } else {
            AnalyseFrame();
            const std::string position =
                paramblock::FormatPositionText(int64_t{wave.m_sectionStart} + f, wave.m_sampleFreq);
            wxLogMessage("%s moved.", wxString::FromUTF8(position));
            m_canvasPanelSub2->ShowBand(f, f + work.m_frameLength);
            LeaveCurrentMemo();
            m_canvasPanel->ClearShapes();
            ShowFrameSpectrum();
        }
    }
    Refresh();
}

void MyFrame::Redraw()
{
    if (!HasRecording() || m_busy)
        return;
    StopSound();
    RerenderPanels();
    Refresh();
    wxLogMessage("データを再描画しました。");
}

void MyFrame::RerenderPanels()
{
    m_canvasPanelUp->RerenderWaveform();
    m_canvasPanel->RerenderMain();
    RestoreMemoPositions();
    m_canvasPanel->TakeSnapshot();
    m_canvasPanelSub->RerenderOverview();
    m_canvasPanelSub2->RerenderWaveform();
}

void MyFrame::OnRestore(wxCommandEvent&) { Redraw(); }
