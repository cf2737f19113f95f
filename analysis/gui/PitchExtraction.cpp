// Pitch and harmonics on the main canvas: the popup command and the
// extraction that also ends every completed run while "&時間-周波数表示を含む"
// is checked.
#include "analysis/CWorkMemory.h"
#include "analysis/Pitch.h"
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

void MyFrame::ExtractPitch()
{
    if (m_busy)
        return;
    ExtractPitchCurvesOnPicture();
    m_canvasPanel->Refresh();
    m_canvasPanel->Update();
}

void MyFrame::ExtractPitchCurvesOnPicture()
{
    CWorkMemory* work = m_workPara.get();
    myCanvasPanel* canvas = m_canvasPanel;
    // Only a time-frequency picture of the last run carries the overlay.
    if (!work || !canvas || !m_wavePara || canvas->m_displayMode != 2 || !canvas->m_matrix)
        return;
    StopSound();
    if (ExtractPitchCurves(*work, m_wavePara->m_sampleFreq, canvas->m_resultKind) != 0)
        return;
    canvas->SetPitchCurves(work->m_pitchHz.get(), work->m_sliceCount, kPitchScaleTop, kPitchScaleBottom,
                           work->m_pitchLevel.get(), work->m_slicePower.get(), work->m_harmonicPower.get());
}
