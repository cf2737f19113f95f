// The time-frequency run of the main window: sizing the work memory for a
// stretch of the section, the worker thread with its progress dialog, the
// end of a run, and switching between the standard and recovery pictures.
#include <wx/app.h>
#include <wx/log.h>
#include <wx/gauge.h>
#include <wx/progdlg.h>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "app/IdList.h"
#include "app/MyApp.h"
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

namespace {

// Computes all slices of a run, then posts the end.  It only computes and
// posts events: every window belongs to the GUI thread.
class MyWorkerThread : public wxThread {
public:
    explicit MyWorkerThread(MyFrame* frame)
        : wxThread(wxTHREAD_DETACHED), m_frame(frame), m_wavePara(frame->m_wavePara.get()),
          m_workPara(frame->m_workPara.get()), m_cancel(frame->m_cancel)
    {
    }

protected:
    ExitCode Entry() override
    {
        m_cancel->posted = -1;
        if (!m_cancel->Get()) {
            const int sliceCount = m_workPara->m_sliceCount;
            // One event per percentage step: (100 k)/K before slice k, and
            // 100 once every slice is done.  The GUI thread handles each in
            // a fraction of a millisecond, so it never lags the worker.
            int posted = -1;
            ComputeSpectrogram(
                *m_workPara, m_wavePara->m_noiseParameter,
                [this, sliceCount, &posted](int done) {
                    const int percent = static_cast<int>(100LL * done / sliceCount);
                    if (percent != posted) {
                        posted = percent;
                        PostProgress(percent);
                    }
                },
                [this] { return m_cancel->Get(); });
        }
        wxThread::Sleep(200);
        PostProgress(-1);
        return nullptr;
    }

private:
    void PostProgress(int value)
    {
        if (value >= 0)
            m_cancel->posted = value;
        auto* event = new wxCommandEvent(wxEVT_MENU, ID_WORKER_EVENT);
        event->SetInt(value);
        wxQueueEvent(m_frame, event);
    }

    MyFrame* m_frame;
    CWavPara* m_wavePara;
    CWorkMemory* m_workPara;
    std::shared_ptr<MyFrame::CancelState> m_cancel;
};

}  // namespace

bool MyFrame::Cancelled()
{
    return m_cancel->Get();
}

void MyFrame::AnalyseFrame()
{
    const CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    if (!wave.m_sectionSamples || !work.m_frameSamples)
        return;
    AnalyseFrameAt(work, wave.m_sectionSamples.get(), wave.m_sectionLength, wave.m_frameOffset,
                   wave.m_noiseParameter);
}

int MyFrame::ResizeWorkMemory(int fftSize, int dataLength, int fine, int hop, int sliceCount)
{
    // Every array of the work memory is about to be freed: the canvases that
    // point into it must let go first.
    m_canvasPanel->ForgetData();
    m_canvasPanelUp->ForgetData();
    const int result = m_workPara->Prepare(fftSize, dataLength, fine, hop, sliceCount);
    if (result == 0)
        m_workPara->MapForRun();  // the first run then pays no page faults
    return result;
}

void MyFrame::PrepareSection()
{
    CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    if (!wave.m_sectionSamples || wave.m_sectionLength <= 0 || work.m_hop <= 0)
        return;
    wave.m_frameOffset = 0;
    const int sliceCount = (wave.m_sectionLength - work.m_fftSize - 1) / work.m_hop;
    if (sliceCount <= 9) {
        wxLogMessage("data length not enough.");
        return;
    }
    if (ResizeWorkMemory(work.m_fftSize, wave.m_sectionLength, work.m_fine, work.m_hop, sliceCount) != 0) {
        wxLogMessage("failed allocation memory.");
        return;
    }
    wave.m_frameOffsetMax = wave.m_sectionLength - work.m_frameLength;
    wave.m_samplesPerSliderUnit =
        static_cast<double>(wave.m_sectionLength - work.m_frameLength) / wave.m_sliderUnits;
    wave.LoadSection();
    AnalyseFrame();
    LeaveCurrentMemo();
    ShowParameters();
    Refresh();
}

void MyFrame::ResetSectionView()
{
    StopSound();
    PrepareSection();
}

void MyFrame::ZoomToPlayRange()
{
    CWavPara& wave = *m_wavePara;
    CWorkMemory& work = *m_workPara;
    if (!wave.m_sectionSamples || wave.m_sectionLength <= 0 || work.m_hop <= 0)
        return;
    const int p = m_canvasPanelUp->m_playStart;
    int q = m_canvasPanelUp->m_playLength;
    if (q == m_canvasPanelUp->m_sampleCount)
        return;
    StopSound();
    const int f = wave.m_frameOffset;
    const int length = wave.m_sectionLength;
    if (f + p + q > length)
        q = length - f - p;
    const int sliceCount = (q - work.m_fftSize - 1) / work.m_hop;
    if (sliceCount <= 9) {
        wxLogMessage("data length not enough.");
        return;
    }
    if (ResizeWorkMemory(work.m_fftSize, length, work.m_fine, work.m_hop, sliceCount) != 0) {
        wxLogMessage("failed allocation memory.");
        return;
    }
    wave.m_frameOffset = f + p;
    wave.m_frameOffsetMax = length - work.m_frameLength;
    wave.m_samplesPerSliderUnit = static_cast<double>(length - work.m_frameLength) / wave.m_sliderUnits;
    // The fresh frame buffer must hold the frame before the block is written.
    AnalyseFrame();
    ShowParameters();
    LeaveCurrentMemo();
    MoveFrame(wave.m_frameOffset);
    Refresh();
}

void MyFrame::ComputeMemoView(int)
{
    if (m_busy)
        return;
    StopSound();
    TheApp().m_computationLock.Enter();
    StartComputation();
}

void MyFrame::ComputeView()
{
    StopSound();
    wxCommandEvent start(wxEVT_MENU, ID_COMPUTE);
    OnComputeCommand(start);
}

void MyFrame::OnComputeCommand(wxCommandEvent&)
{
    if (m_busy)
        return;
    StopContinuousPlay();
    LeaveCurrentMemo();
    TheApp().m_computationLock.Enter();
    StartComputation();
}

void MyFrame::StartComputation()
{
    m_canvasPanelUp->RerenderWaveform();
    m_canvasPanel->RerenderMain();
    m_canvasPanelSub->RerenderOverview();
    m_canvasPanelSub2->RerenderWaveform();
    wxLogMessage("時間-周波数表示処理を開始しました。");

    auto* thread = new MyWorkerThread(this);
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        delete thread;
        wxLogError("Can't create thread!");
        TheApp().m_computationLock.Leave();
        return;
    }
    m_dlgProgress.reset();
    m_dlgProgress = std::make_unique<wxProgressDialog>(
        "Status dialog", "Wait until the calculation terminates or press [Cancel]", 100, this,
        wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
    m_cancel->Set(false);
    // Cancel reaches the worker at once, not only with the next progress
    // update the GUI thread handles: on a busy machine a fast run could
    // otherwise finish every slice before the press is seen.
    if (wxWindow* cancel = m_dlgProgress->FindWindow(wxID_CANCEL))
        cancel->Bind(wxEVT_BUTTON, [state = m_cancel](wxCommandEvent& event) {
            state->Set(true);
            event.Skip();
        });
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        delete thread;
        m_dlgProgress.reset();
        wxLogError("Can't create thread!");
        TheApp().m_computationLock.Leave();
    }
}

namespace {

// The gauge of a progress dialog, found among its children.
wxGauge* GaugeOf(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* gauge = dynamic_cast<wxGauge*>(child))
            return gauge;
        if (wxGauge* inner = GaugeOf(child))
            return inner;
    }
    return nullptr;
}

}  // namespace

void MyFrame::OnWorkerEvent(wxCommandEvent& event)
{
    const int value = event.GetInt();
    if (value != -1) {
        if (!m_dlgProgress)
            return;
        // Cancel is honoured whenever it was pressed, also between updates.
        if (m_dlgProgress->WasCancelled())
            m_cancel->Set(true);
        if (value < m_cancel->posted)
            return;  // a newer value is already on its way
        if (value >= 100) {
            // The full bar while the run ends.  Updating the dialog to its
            // maximum would turn it into a finished dialog that waits to be
            // closed, so the gauge is set directly.
            if (wxGauge* gauge = GaugeOf(m_dlgProgress.get())) {
                gauge->SetValue(gauge->GetRange());
                gauge->Update();
            }
            return;
        }
        if (!m_dlgProgress->Update(value, wxEmptyString))
            m_cancel->Set(true);
        return;
    }

    if (m_dlgProgress && m_dlgProgress->WasCancelled())
        m_cancel->Set(true);
    m_dlgProgress.reset();
    if (Cancelled()) {
        wxLogMessage("時間-周波数表示処理を中断しました。");
        TheApp().m_computationLock.Leave();
        StopTour();
        return;
    }

    CWorkMemory& work = *m_workPara;
    FinishSpectrogram(work);
    ShowRecoveryResultPicture();
    DrawMemoShapes();
    if (m_containSsft->GetValue())
        ExtractPitchCurvesOnPicture();
    m_canvasPanel->Refresh();
    m_canvasPanel->Update();
    wxLogMessage("時間-周波数表示処理を終了しました。");
    TheApp().m_computationLock.Leave();
    PlayMemoRange();
}

void MyFrame::ShowRecoveryResultPicture()
{
    const CWorkMemory& work = *m_workPara;
    const CWavPara& wave = *m_wavePara;
    m_canvasPanel->ClearShapes();
    if (!work.m_recoveryDb)
        return;
    m_canvasPanel->SetAxes(wave.m_sampleFreq, wave.m_freqLow, wave.m_freqHigh);
    m_canvasPanel->SetSpectrogram(work.m_recoveryDb.get(), work.m_sliceCount, work.m_fftSize / 2,
                                  wave.m_sampleFreq, work.m_hop, wave.m_freqLow, wave.m_freqHigh, wave.m_dBLow,
                                  wave.m_dBHigh);
    m_canvasPanel->m_resultKind = 2;
}

void MyFrame::ShowStandardResult()
{
    ShowResult(1);
}

void MyFrame::ShowRecoveryResult()
{
    ShowResult(2);
}

void MyFrame::ShowResult(int kind)
{
    const CWorkMemory& work = *m_workPara;
    const CWavPara& wave = *m_wavePara;
    const double* matrix = kind == 1 ? work.m_stdDb.get() : work.m_recoveryDb.get();
    if (!matrix)
        return;
    m_canvasPanel->SetAxes(wave.m_sampleFreq, wave.m_freqLow, wave.m_freqHigh);
    m_canvasPanel->SetSpectrogram(matrix, work.m_sliceCount, work.m_fftSize / 2, wave.m_sampleFreq, work.m_hop,
                                  wave.m_freqLow, wave.m_freqHigh, wave.m_dBLow, wave.m_dBHigh);
    m_canvasPanel->m_resultKind = kind;
    Refresh();
}
