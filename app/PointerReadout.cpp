// Where the samples each canvas shows lie in the recording, for the pointer
// readout of the canvases.
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

std::optional<readout::SampleScale> MyFrame::CanvasScale(const myCanvasPanel* canvas) const
{
    const CWavPara& wave = *m_wavePara;
    if (wave.m_totalLength <= 0 || wave.m_sampleFreq <= 0)
        return std::nullopt;
    readout::SampleScale scale;
    scale.sampleRate = wave.m_sampleFreq;
    if (canvas == m_canvasPanelSub) {
        // The overview: every m_overviewStep-th sample from the start.
        scale.firstSample = 0;
        scale.sampleStep = wave.m_overviewStep;
    } else if (canvas == m_canvasPanelSub2) {
        scale.firstSample = wave.m_sectionStart;
    } else if (canvas == m_canvasPanelUp || canvas == m_canvasPanel) {
        // The frame: its waveform, its spectrum and its picture.
        scale.firstSample = int64_t{wave.m_sectionStart} + wave.m_frameOffset;
    } else {
        return std::nullopt;
    }
    return scale;
}
