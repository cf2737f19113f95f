// The parameter panel: writing the block after a read or a change of the
// analysis set-up, and confirming an edited block.
#include <wx/log.h>

#include "analysis/CWorkMemory.h"
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "playback/PlaybackMath.h"
#include "wave/CWavPara.h"
#include "wave/ParamBlock.h"

namespace {

// FromUTF8 gives an empty string when the bytes are not valid UTF-8, so text passed in here must
// already be UTF-8.
wxString U8(const std::string& s) { return wxString::FromUTF8(s); }
// A string_view need not end in a null character, so its length is passed along.
wxString U8(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

// Recording properties and display limits come from the wave side, the analysis set-up from the
// work memory. Callers overwrite single fields before formatting: WriteParameterBlock the sense
// mode, ConfirmParameters the values the user edited.
paramblock::ParamValues CurrentValues(const CWavPara& wave, const CWorkMemory& work)
{
    paramblock::ParamValues v;
    v.sampleFreq = wave.m_sampleFreq;
    v.quantBit = wave.m_quantBit;
    v.channelCount = wave.m_channelCount;
    v.totalLength = wave.m_totalLength;
    v.fine = work.m_fine != 0;
    v.ssftSize = work.m_fftSize;
    v.interval = work.m_hop;
    v.repeatTimes = work.m_sliceCount;
    v.noiseParameter = wave.m_noiseParameter;
    v.executionSize = work.m_frameLength;
    v.freqLow = wave.m_freqLow;
    v.freqHigh = wave.m_freqHigh;
    v.dBLow = wave.m_dBLow;
    v.dBHigh = wave.m_dBHigh;
    return v;
}

// Bins of the single spectrum that the frequency range covers.
void RangeToBins(const CWavPara& wave, int binCount, int& lowBin, int& highBin)
{
    // The bins span 0 Hz to half the sampling frequency. At 44100 Hz with 1024 bins each is about
    // 21.53 Hz wide, so a limit of 1000 Hz gives 46.4, cut to bin 46.
    const double binHz = wave.m_sampleFreq * 0.5 / binCount;
    // A sampling frequency of 0 makes the bin width 0; both limits then become bin 0 instead of
    // the result of a division by zero.
    lowBin = binHz > 0 ? static_cast<int>(wave.m_freqLow / binHz) : 0;
    highBin = binHz > 0 ? static_cast<int>(wave.m_freqHigh / binHz) : 0;
}

}  // namespace

// Position text of the frame's first sample, as the position box shows it.
void MyFrame::UpdatePositionText()
{
    const CWavPara& wave = *m_wavePara;
    m_postext->Clear();
    // The frame offset counts from the section start, so the two are added to get the place in the
    // recording, in 64 bits so that a long recording cannot overflow the sum.
    m_postext->AppendText(
        U8(paramblock::FormatPositionText(int64_t{wave.m_sectionStart} + wave.m_frameOffset, wave.m_sampleFreq)) +
        " ");
}

// Needs a loaded recording and a prepared work memory, since both are dereferenced at once. The
// text block is written first, then the canvases are filled, and the finished text is kept last.
void MyFrame::ShowLoadedParameters()
{
    CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    m_filenametext->Clear();
    m_filenametext->AppendText(m_fileName);
    // A long path does not fit: its end, the file name, is what stays in
    // view (also once the window has its final layout); the whole path is
    // the tooltip.
    m_filenametext->SetToolTip(m_fileName);
    ShowFileNameEnd();
    CallAfter([this] { ShowFileNameEnd(); });
    wxLogMessage("%s", U8(paramblock::kMsgShowing));

    // With false the block states the normal sense mode, whatever m_fine holds in the work memory.
    WriteParameterBlock(false);

    m_canvasPanelSub->m_mouseEnabled = true;
    m_canvasPanelUp->m_mouseEnabled = true;
    m_canvasPanel->m_mouseEnabled = true;
    for (myCanvasPanel* canvas : {m_canvasPanelUp, m_canvasPanel, m_canvasPanelSub, m_canvasPanelSub2})
        canvas->CreatePicture();

    // Overview, section and frame waveforms all get this one peak pair of the recording; the frame
    // does not get a pair of its own.
    const int16_t peakMax = wave.m_peak[0];
    const int16_t peakMin = wave.m_peak[1];
    m_canvasPanelSub->SetOverviewWaveform(wave.m_overview[0].get(), wave.m_overviewLength, peakMax, peakMin);
    // The section is measured in recording samples but the overview has its own length, so the
    // band is converted. The frame band on the section canvas further down is already in section
    // samples and needs no conversion.
    const playback::Band band =
        playback::OverviewBand(wave.m_sectionStart, wave.m_sectionLength, wave.m_totalLength, wave.m_overviewLength);
    m_canvasPanelSub->ShowOverviewBand(band.first, band.end);
    m_canvasPanelSub2->SetWaveform(wave.m_sectionSamples.get(), wave.m_sectionLength, peakMax, peakMin);
    m_canvasPanelSub2->ShowBand(wave.m_frameOffset, wave.m_frameOffset + work.m_frameLength);
    // The canvas gets a bare pointer while the work memory keeps ownership, so a new buffer must
    // be handed over again after every resize.
    m_canvasPanelUp->SetWaveform(work.m_frameSamples.get(), work.m_frameLength, peakMax, peakMin);
    ShowFrameSpectrum();

    // Read back from the control, so the kept text is exactly what the user sees. Both copies
    // start equal; later confirmations replace m_confirmedParamText and leave m_loadedParamText
    // alone.
    m_confirmedParamText = m_text->GetValue();
    m_loadedParamText = m_confirmedParamText;
    Refresh();
}

void MyFrame::ShowFileNameEnd()
{
    m_filenametext->SetInsertionPointEnd();
    m_filenametext->ShowPosition(m_filenametext->GetLastPosition());
}

void MyFrame::ShowFrameSpectrum()
{
    const CWorkMemory& work = *m_workPara;
    const CWavPara& wave = *m_wavePara;
    const int binCount = work.m_fftSize / 2;
    // Without a usable FFT size or a single spectrum the canvas keeps what it shows. The check
    // also keeps a bin count of 0 out of RangeToBins.
    if (binCount <= 0 || !work.m_recoveryDbSingle)
        return;
    int lowBin = 0;
    int highBin = 0;
    RangeToBins(wave, binCount, lowBin, highBin);
    m_canvasPanel->SetSingleSpectrum(work.m_recoveryDbSingle.get(), binCount, lowBin, highBin, wave.m_dBLow,
                                     wave.m_dBHigh);
}

// Leaves m_confirmedParamText alone: callers take that copy themselves once the block is complete.
void MyFrame::WriteParameterBlock(bool fineFromWorkMemory)
{
    const CWavPara& wave = *m_wavePara;
    const CWorkMemory& work = *m_workPara;
    paramblock::ParamValues v = CurrentValues(wave, work);
    v.fine = fineFromWorkMemory && work.m_fine != 0;
    m_text->Clear();
    m_text->AppendText(U8(paramblock::FormatHead(v)));
    // The position box is rewritten between the sense-mode line and the
    // execution values, as the block is built.
    UpdatePositionText();
    m_text->AppendText(U8(paramblock::FormatUpToNoise(v, paramblock::NoiseFormat::Show)));
    m_text->AppendText(U8(paramblock::FormatTail(v)));
    // Kept in step with the frame length just written: 22050 samples at 44100 Hz last 0.5 s.
    m_frameSeconds = paramblock::Seconds(work.m_frameLength, wave.m_sampleFreq);
}

// The lighter counterpart of ShowLoadedParameters, for a frame or set-up that changed within the
// same section: the overview and section waveforms stay, and the sense mode is taken from the work
// memory.
void MyFrame::ShowParameters()
{
    CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    WriteParameterBlock(true);
    m_confirmedParamText = m_text->GetValue();

    const int16_t peakMax = wave.m_peak[0];
    const int16_t peakMin = wave.m_peak[1];
    m_canvasPanelSub2->ShowBand(wave.m_frameOffset, wave.m_frameOffset + work.m_frameLength);
    m_canvasPanelUp->SetWaveform(work.m_frameSamples.get(), work.m_frameLength, peakMax, peakMin);
    m_canvasPanel->ClearShapes();
    ShowFrameSpectrum();
}

// Sound stops before the confirmation, which may replace the work memory and move the frame back
// to offset 0.
void MyFrame::OnConfirm(wxCommandEvent&)
{
    m_canvasPanelUp->RerenderWaveform();
    m_canvasPanel->RerenderMain();
    m_canvasPanelSub->RerenderOverview();
    m_canvasPanelSub2->RerenderWaveform();
    StopSound();
    ConfirmParameters();
}

// Works in stages: check the text, apply the display range, fit the slice count, then rewrite the
// block. A block refused in one of the first three stages is replaced by the last confirmed text.
// The work memory is resized only when an analysis value changed; a new display range alone just
// updates the picture.
void MyFrame::ConfirmParameters()
{
    CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    // Taken before anything is applied, because the later steps overwrite these members and still
    // need the old values to detect a change or to put the range back.
    const int oldF = work.m_fftSize;
    const int oldFine = work.m_fine;
    const int oldHop = work.m_hop;
    const int oldK = work.m_sliceCount;
    const float oldNoise = wave.m_noiseParameter;
    const int oldFreqLow = wave.m_freqLow;
    const int oldFreqHigh = wave.m_freqHigh;
    const double oldDbLow = wave.m_dBLow;
    const double oldDbHigh = wave.m_dBHigh;

    // Touches just the log and the text box; putting back numeric state is up to the caller.
    auto restore = [this](paramblock::ParamError error) {
        for (const std::string& line : paramblock::ErrorMessages(error))
            wxLogMessage("%s", U8(line));
        m_text->Clear();
        m_text->AppendText(m_confirmedParamText);
    };

    wxLogMessage("%s", U8(paramblock::kMsgConfirming));
    const std::string text(m_text->GetValue().utf8_str());
    const paramblock::CheckResult check = paramblock::CheckBlock(text);
    // Notes are logged for accepted blocks too, ahead of any error message.
    for (const std::string& note : check.notes)
        wxLogMessage("%s", U8(note));
    if (!check.ok()) {
        restore(check.error);
        return;
    }
    const paramblock::EditableValues& in = check.values;

    // Nonzero means the range was refused; the old limits are then set again before the text is
    // put back.
    if (wave.SetDisplayRange(in.freqLow, in.freqHigh, in.dBLow, in.dBHigh) != 0) {
        wave.SetDisplayRange(oldFreqLow, oldFreqHigh, oldDbLow, oldDbHigh);
        restore(paramblock::ParamError::Range);
        return;
    }
    wxLogMessage("%s", U8(paramblock::kMsgConfirmed));

    const int sectionLength = wave.m_sectionLength;
    // From here on this variable stands for the repeat count, so the text, the change test and the
    // work memory all use the count that went through FitSliceCount.
    int sliceCount = in.repeatTimes;
    if (CWorkMemory::FitSliceCount(in.ssftSize, sectionLength, in.interval, sliceCount) != 0) {
        restore(paramblock::ParamError::Span);
        return;
    }

    // Starts from the present state, which already includes the new display range. executionSize
    // is still the old frame length here, so the tail is written later, once the final length is
    // known.
    paramblock::ParamValues v = CurrentValues(wave, work);
    v.fine = in.fine;
    v.ssftSize = in.ssftSize;
    v.interval = in.interval;
    v.repeatTimes = sliceCount;
    v.noiseParameter = in.noiseParameter;
    m_text->Clear();
    m_text->AppendText(U8(paramblock::FormatHead(v)));
    m_text->AppendText(U8(paramblock::FormatUpToNoise(v, paramblock::NoiseFormat::Confirm)));
    wave.m_noiseParameter = in.noiseParameter;

    const bool noiseChanged = in.noiseParameter != oldNoise;
    // The old sense mode is reduced to 0 or 1 before comparing, so a stored 2 and a ticked mode
    // count as equal. The display range is left out, as it needs no new analysis.
    const bool changed = in.ssftSize != oldF || in.interval != oldHop || sliceCount != oldK || noiseChanged ||
                         static_cast<int>(in.fine) != (oldFine != 0 ? 1 : 0);
    const int fine = in.fine ? 1 : 0;
    if (changed) {
        if (ResizeWorkMemory(in.ssftSize, sectionLength, fine, in.interval, sliceCount) != 0) {
            wxLogMessage("記憶領域の確保に失敗しました。");
            return;
        }
        v.executionSize = work.m_frameLength;
        m_text->AppendText(U8(paramblock::FormatTail(v)));
        m_frameSeconds = paramblock::Seconds(work.m_frameLength, wave.m_sampleFreq);
        wave.m_frameOffsetMax = sectionLength - work.m_frameLength;
        // The slider has 10000 units for all possible offsets: a section of 441000 samples with a
        // frame of 41000 leaves 400000, or 40 samples per unit.
        wave.m_samplesPerSliderUnit = static_cast<double>(sectionLength - work.m_frameLength) / 10000;
        // Reset before the position text, the band and AnalyseFrame, all of which work from this
        // offset.
        wave.m_frameOffset = 0;
        UpdatePositionText();
        if (!noiseChanged)
            wxLogMessage("need re-calculation memory %s moved.",
                         U8(paramblock::FormatPositionText(int64_t{wave.m_sectionStart} + wave.m_frameOffset,
                                                           wave.m_sampleFreq)));
        const int16_t peakMax = wave.m_peak[0];
        const int16_t peakMin = wave.m_peak[1];
        m_canvasPanelSub2->SetWaveform(wave.m_sectionSamples.get(), sectionLength, peakMax, peakMin);
        m_canvasPanelSub2->ShowBand(wave.m_frameOffset, wave.m_frameOffset + work.m_frameLength);
        // Must come before the frame waveform and spectrum are shown, since it fills the buffers
        // they read.
        AnalyseFrame();
        m_canvasPanelUp->SetWaveform(work.m_frameSamples.get(), work.m_frameLength, peakMax, peakMin);
        m_canvasPanelUp->ClearBand();
        LeaveCurrentMemo();
        m_canvasPanel->ClearShapes();
        ShowFrameSpectrum();
    } else {
        m_text->AppendText(U8(paramblock::FormatTail(v)));
        wave.m_frameOffsetMax = sectionLength - work.m_frameLength;
        wave.m_samplesPerSliderUnit = static_cast<double>(sectionLength - work.m_frameLength) / 10000;
        // SetDisplayRange has already stored the new limits, so comparing with the old ones skips
        // the redraw when they are the same.
        if (wave.m_freqLow != oldFreqLow || wave.m_freqHigh != oldFreqHigh || wave.m_dBLow != oldDbLow ||
            wave.m_dBHigh != oldDbHigh) {
            if (m_canvasPanel->m_displayMode == 2)
                DrawMemoShapes();
            m_canvasPanel->SetRanges(wave.m_freqLow, wave.m_freqHigh, wave.m_dBLow, wave.m_dBHigh,
                                     wave.m_sampleFreq);
        }
    }

    // A frame as long as its section leaves 0 samples per unit, and the slider goes to 0 rather
    // than dividing by it. Otherwise, at 40 samples per unit, offset 100000 gives position 2500.
    if (wave.m_samplesPerSliderUnit > 0)
        SetSliderPosition(static_cast<int>(wave.m_frameOffset / wave.m_samplesPerSliderUnit));
    else
        SetSliderPosition(0);
    // This text is what the next refused edit falls back to.
    m_confirmedParamText = m_text->GetValue();
    Refresh();
}
