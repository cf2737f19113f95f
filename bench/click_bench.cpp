// Click to picture in the real main window: the time from the popup's
// "&時間-周波数表示" (listener operation ComputeView) to the end of the run's
// handling (the log line "時間-周波数表示処理を終了しました。", logged after the
// picture is drawn), on the bundled sample at the default set-up (F 4096,
// hop 512, K 853).  Then its parts, each measured on its own in the same
// process: the computation of the K columns, the finishing of the matrices
// on the GUI thread, the drawing of the picture, and the progress events the
// GUI thread handled during a run.
//
// Needs a display: xvfb-run -a -s "-screen 0 1600x1200x24" click_bench [runs]
// (LARKSPAN_SPEECH_WAV names another recording).  Prints medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/wx.h>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "app/IdList.h"
#include "app/MyApp.h"
#include "app/MyFrame.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What one run looked like from the GUI thread.
struct RunTrace {
    Clock::time_point start;
    Clock::time_point endEvent;  // the end event (payload -1) reached the GUI thread
    Clock::time_point done;      // the closing log line was written
    int progressEvents = 0;
    bool ended = false;
    bool finished = false;
};

RunTrace g_trace;

// Sees every event before it is handled: counts the run's progress events
// and notes when its end event arrives.
class WorkerEventWatch : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU && event.GetId() == ID_WORKER_EVENT) {
            const int value = static_cast<wxCommandEvent&>(event).GetInt();
            if (value == -1) {
                g_trace.endEvent = Clock::now();
                g_trace.ended = true;
            } else {
                ++g_trace.progressEvents;
            }
        }
        return Event_Skip;
    }
};

// Passes every log record on and notes when the run's closing line comes.
class EndLineWatch : public wxLogChain {
public:
    explicit EndLineWatch(wxLog* next) : wxLogChain(next) {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (msg == wxString::FromUTF8("時間-周波数表示処理を終了しました。")) {
            g_trace.done = Clock::now();
            g_trace.finished = true;
        }
        wxLogChain::DoLogRecord(level, msg, info);
    }
};

void Pump(const std::function<bool()>& until, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!until() && Clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

class BenchApp : public MyApp {
public:
    bool OnInit() override
    {
        SetUpLocale();
        wxImage::AddHandler(new wxPNGHandler);
        CallAfter([this] { Run(); });
        return true;
    }

    int m_result = 1;

private:
    void Run()
    {
        const char* env = std::getenv("LARKSPAN_SPEECH_WAV");
        const std::string path = env != nullptr ? env : LARKSPAN_SOURCE_DIR "/samples/talk.wav";
        MyFrame* frame = MyApp::CreateMainWindow(wxString::FromUTF8(path));
        frame->m_playMute->SetValue(true);
        Pump([] { return false; }, std::chrono::milliseconds(500));
        CWorkMemory& work = *frame->m_workPara;
        if (!work.m_frameSamples) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            frame->Destroy();
            ExitMainLoop();
            return;
        }
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        std::printf("click to picture: %s, F %d, hop %d, K %d, %s mode, %d cores, canvas %dx%d\n",
                    path.c_str(), work.m_fftSize, work.m_hop, work.m_sliceCount,
                    work.m_fine ? "fine" : "normal", cores,
                    frame->m_canvasPanel->GetClientSize().x, frame->m_canvasPanel->GetClientSize().y);

        WorkerEventWatch watch;
        wxEvtHandler::AddFilter(&watch);
        // Passes every record on to the frame's log target (the old one).
        auto* chain = new EndLineWatch(nullptr);
        std::vector<double> total, endLag, handling, events;
        for (int run = 0; run < m_runs; ++run) {
            g_trace = RunTrace{};
            g_trace.start = Clock::now();
            frame->ComputeView();
            Pump([] { return g_trace.finished; }, std::chrono::seconds(30));
            if (!g_trace.finished) {
                std::fprintf(stderr, "run %d did not finish\n", run);
                break;
            }
            total.push_back(Ms(g_trace.done - g_trace.start));
            endLag.push_back(Ms(g_trace.endEvent - g_trace.start));
            handling.push_back(Ms(g_trace.done - g_trace.endEvent));
            events.push_back(g_trace.progressEvents);
            Pump([] { return false; }, std::chrono::milliseconds(300));  // let the sound start and settle
            frame->StopSound();
        }
        wxLog::SetActiveTarget(chain->GetOldLog());
        chain->DetachOldLog();  // the chain object itself is left to the process end
        wxEvtHandler::RemoveFilter(&watch);

        // The parts on their own.
        const double noise = frame->m_wavePara->m_noiseParameter;
        std::vector<double> compute, finish, picture;
        for (int run = 0; run < m_runs; ++run) {
            auto t0 = Clock::now();
            ComputeSpectrogram(work, noise, {}, {}, 0);
            auto t1 = Clock::now();
            FinishSpectrogram(work);
            auto t2 = Clock::now();
            frame->ShowRecoveryResult();
            frame->m_canvasPanel->Update();
            auto t3 = Clock::now();
            compute.push_back(Ms(t1 - t0));
            finish.push_back(Ms(t2 - t1));
            picture.push_back(Ms(t3 - t2));
        }

        const double click = Median(total);
        std::printf("  click to picture                 %8.1f ms  (median of %zu runs)\n", click,
                    total.size());
        std::printf("  click to end event on GUI thread %8.1f ms  (computation + 200 ms pause + queue)\n",
                    Median(endLag));
        std::printf("  end event to closing log line    %8.1f ms  (finishing + picture + memo shapes)\n",
                    Median(handling));
        std::printf("  progress events handled per run  %8.0f\n", Median(events));
        std::printf("  parts measured alone:\n");
        std::printf("    computation of the K columns   %8.1f ms\n", Median(compute));
        std::printf("    FinishSpectrogram              %8.1f ms\n", Median(finish));
        std::printf("    picture (axes + grey levels)   %8.1f ms\n", Median(picture));
        std::printf("    queue wait of the end event    %8.1f ms  (click to end event - computation - 200 ms)\n",
                    Median(endLag) - Median(compute) - 200.0);
        m_result = total.size() == static_cast<std::size_t>(m_runs) ? 0 : 1;
        frame->Destroy();
        Pump([] { return false; }, std::chrono::milliseconds(50));
        ExitMainLoop();
    }

public:
    int m_runs = 7;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    auto* app = new BenchApp;
    if (argc > 1) app->m_runs = std::max(1, std::atoi(argv[1]));
    wxApp::SetInstance(app);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 1;
    }
    wxTheApp->OnRun();
    const int result = app->m_result;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
