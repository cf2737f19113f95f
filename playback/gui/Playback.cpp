// Sound playback of the main window: range play of the frame's play range
// with the moving mark and live spectrum, and continuous play of the file
// that pages the display forward section by section.
#include <wx/log.h>
#include <wx/utils.h>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "playback/PlaybackMath.h"
#include "playback/SpeechStretcher.h"
#include "playback/gui/SoundPlayer.h"
#include "playback/gui/StretchedSound.h"
#include "wave/CWavPara.h"

bool MyFrame::HasRecording() const
{
    const CWavPara* wave = m_wavePara.get();
    return wave && wave->m_totalLength > 0 && wave->m_sectionLength > 0 && wave->m_sectionSamples;
}

void MyFrame::PlayRange() { PlaySelectedRange(false); }

void MyFrame::PlayMemoRange() { PlaySelectedRange(true); }

void MyFrame::PlaySelectedRange(bool memoPlay)
{
    // Requests that follow one another within the guard time play once.
    if (m_playGuard)
        return;
    m_playGuard = true;
    m_playGuardTimer.StartOnce(playback::kPlayGuardMs);

    const int32_t p = m_canvasPanelUp->m_playStart;
    int32_t q = m_canvasPanelUp->m_playLength;
    if (q < 1 || !HasRecording() || !playback::RateAllowsPlay(m_wavePara->m_sampleFreq))
        return;
    StopSound();
    m_playNoSpectCopy = m_playNoSpect->GetValue();
    if (memoPlay && m_playMute->GetValue())
        return;
    wxBusyCursor hourglass;

    // Another speed, or repeat, plays through the stretcher's loop; the
    // normal speed played once takes the plain range image.  A memo tour
    // paces the memos itself: they play once.
    m_playSpeedCopy = PlaySpeed();
    const bool repeat = m_playRepeat && m_playRepeat->GetValue() && !m_busy;
    const bool looped = repeat || m_playSpeedCopy != playback::kNormalSpeed;

    m_sound.reset();
    if (!looped)
        m_sound = std::make_unique<RangeSound>();

    CWavPara& wave = *m_wavePara;
    wave.LoadSection16();
    // The range lies inside the frame; keep it inside the section as well.
    const int64_t first = int64_t{wave.m_frameOffset} + p;
    const bool inside = first >= 0 && first < wave.m_sectionLength && wave.m_sectionSamples16;
    if (inside)
        q = static_cast<int32_t>(std::min<int64_t>(q, wave.m_sectionLength - first));
    if (inside && !looped) {
        // The image buffer grows to the largest range played and is reused.
        const std::size_t size = playback::BuildRangeImage(
            m_rangeImage, wave.m_sectionSamples16.get() + first, q, wave.m_sampleFreq);
        m_sound->Create(m_rangeImage.data(), size);
    }

    // The mark runs even when the sound could not be made.
    StartPlayMark(p, q);
    m_markRangeStart = p;
    m_markRangeLength = q;
    m_markPass = 1;
    if (looped) {
        if (!m_loopSound)
            m_loopSound = std::make_unique<LoopedRangeSound>();
        if (inside)
            m_loopSound->Play(wave.m_sectionSamples16.get() + first, q, wave.m_sampleFreq, m_playSpeedCopy, repeat,
                              m_repeatPause ? m_repeatPause->GetSelection() : 0);
    } else if (m_sound->IsOk()) {
        m_sound->Play();
    }
}

void MyFrame::StartPlayMark(int32_t start, int32_t length)
{
    m_refreshTimer.Stop();
    const playback::PlayMark mark =
        playback::StartMark(start, length, m_wavePara->m_sampleFreq, m_playSpeedCopy);
    m_markRemaining = mark.remaining;
    m_markPosition = mark.position;
    m_markStep = mark.step;
    m_refreshTimer.Start(playback::kMarkTimerMs);
}

void MyFrame::StopPlayMark()
{
    m_refreshTimer.Stop();
    m_markWaiting = false;
    m_canvasPanelUp->RemoveMark();
    m_canvasPanelUp->Refresh();
    m_markRemaining = 0;
    m_markPosition = 0;
    m_markStep = 0;
}

void MyFrame::OnRefreshTimer(wxTimerEvent&)
{
    // A repeated range: each pass the sound begins starts the mark again.
    const bool repeating = m_loopSound && m_loopSound->Repeating() && m_loopSound->IsPlaying();
    if (repeating && m_loopSound->Passes() > m_markPass) {
        m_markPass = m_loopSound->Passes();
        m_markWaiting = false;
        const playback::PlayMark mark = playback::StartMark(m_markRangeStart, m_markRangeLength,
                                                            m_wavePara->m_sampleFreq, m_playSpeedCopy);
        m_markRemaining = mark.remaining;
        m_markPosition = mark.position;
        m_markStep = mark.step;
    }
    if (m_markWaiting) {
        // A repeat that no longer sounds (its device taken over) has no
        // next pass to wait for.
        if (!repeating)
            StopPlayMark();
        return;
    }

    const int32_t rangeEnd = m_canvasPanelUp->m_playStart + m_canvasPanelUp->m_playLength;
    playback::PlayMark mark{m_markRemaining, m_markPosition, m_markStep};
    const playback::MarkTick tick = playback::AdvanceMark(mark, rangeEnd);
    m_markRemaining = mark.remaining;
    m_markPosition = mark.position;
    m_markStep = mark.step;

    if (tick.draw) {
        m_canvasPanelUp->ShowMark(tick.position);
        CWorkMemory& work = *m_workPara;
        if (!m_playNoSpectCopy && m_canvasPanel->m_displayMode == 1 && work.m_fine == 0 &&
            playback::LiveSpectrumFits(tick.position, rangeEnd, work.m_fftSize) &&
            tick.position + work.m_fftSize <= work.m_frameLength) {
            wxCriticalSectionLocker lock(m_workLock);
            if (SingleSpectrum(work, tick.position, m_wavePara->m_noiseParameter) == 0)
                ShowFrameSpectrum();
        }
    }
    if (tick.finished) {
        if (repeating) {
            // The pass is over: no mark until the next one begins.
            m_canvasPanelUp->RemoveMark();
            m_canvasPanelUp->Refresh();
            m_markWaiting = true;
        } else {
            StopPlayMark();
        }
    }
}

void MyFrame::OnPlayGuardTimer(wxTimerEvent&)
{
    m_playGuardTimer.Stop();
    m_playGuard = false;
}

void MyFrame::StopSound()
{
    StopPlayMark();
    RangeSound::StopAll();
    if (m_loopSound)
        m_loopSound->Stop();
    StopContinuousPlay();
}

namespace {

// Puts the user's parameter text back in force after continuous play.
void RestoreUserParameters(MyFrame& frame)
{
    if (frame.m_savedUserParamText.empty())
        return;
    // Emptied first, so that nothing the confirmation sets off restores twice.
    const wxString saved = frame.m_savedUserParamText;
    frame.m_savedUserParamText.clear();
    frame.m_text->SetValue(saved);
    frame.ConfirmParameters();
    wxLogMessage("parameter restored.");
}

}  // namespace

void MyFrame::StartContinuousPlay()
{
    if (m_busy || m_canvasPanelUp->m_playLength <= 0 || !HasRecording() ||
        !playback::RateAllowsPlay(m_wavePara->m_sampleFreq))
        return;
    m_playNoSpectCopy = m_playNoSpect->GetValue();
    StopContinuousPlay();
    StopSound();

    // At another speed the stream is stretched; the page period and the mark
    // follow the speed it actually sounds at.
    int played = playback::kNormalSpeed;
    m_streamFile = OpenMediaFileAtSpeed(m_filePath, PlaySpeed(), played);
    if (!m_streamFile)
        return;
    m_playSpeedCopy = played;
    const CWavPara& wave = *m_wavePara;
    m_streamFile->SetPosition(playback::SectionStartTime(static_cast<uint32_t>(wave.m_sectionStart),
                                                         static_cast<uint32_t>(wave.m_sampleFreq)));

    m_refreshTimerStreamPlay.Stop();
    PrepareSection();
    if (!m_loadedParamText.empty()) {
        m_savedUserParamText = m_text->GetValue();
        m_text->SetValue(m_loadedParamText);
        ConfirmParameters();
        wxLogMessage("parameter changed.");
    }
    m_refreshTimerStreamPlay.Start(playback::PagePeriodMs(wave.m_sectionLimit, wave.m_sampleFreq, m_playSpeedCopy));

    // The confirmation above may have closed the stream (a stop during it).
    if (!m_streamFile)
        return;
    m_streamFile->Play();
    wxLogMessage("start cont play");
    StartPlayMark(m_canvasPanelUp->m_playStart, m_canvasPanelUp->m_playLength);
}

void MyFrame::StopContinuousPlay()
{
    if (m_streamFile) {
        if (!m_streamFile->IsStopped())
            m_streamFile->Stop();
        m_streamFile.reset();
        RestoreUserParameters(*this);
        wxLogMessage("stop cont play");
    }
    m_refreshTimerStreamPlay.Stop();
    StopPlayMark();
}

void MyFrame::OnStreamTimer(wxTimerEvent&)
{
    if (!m_streamFile)
        return;
    if (m_streamFile->IsStopped()) {
        // The end of the file was reached.
        m_streamFile.reset();
        wxLogMessage("delete sound stream.");
        m_refreshTimerStreamPlay.Stop();
        wxLogMessage("stream timer stoped.");
        RestoreUserParameters(*this);
        StopPlayMark();
        return;
    }

    StopPlayMark();
    wxCriticalSectionLocker lock(m_workLock);
    int32_t shortfall = 0;
    if (!AdvanceSection(shortfall))
        return;
    // The sound is already shortfall samples into the new section.
    const int32_t p = m_canvasPanelUp->m_playStart;
    const int32_t q = m_canvasPanelUp->m_playLength;
    if (q - shortfall > 0)
        StartPlayMark(p + shortfall, q - shortfall);
}

void MyFrame::OnPlayCommand(wxCommandEvent&) { PlayRange(); }
void MyFrame::OnStopCommand(wxCommandEvent&) { StopSound(); }
void MyFrame::OnContinuousPlay(wxCommandEvent&) { StartContinuousPlay(); }
void MyFrame::OnContinuousStop(wxCommandEvent&) { StopContinuousPlay(); }
