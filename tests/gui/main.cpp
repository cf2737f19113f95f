// Runs the GUI tests inside a real wx application (needs a display: the test
// command starts Xvfb).  The tests run from the main loop, so that waiting
// for events inside a test works as it does in the program.
#include <chrono>
#include <cstdlib>
#include <thread>


#include <gtest/gtest.h>
#include <wx/wx.h>

#include "app/MyApp.h"

namespace {

// The program's application object, without its start-up window: each test
// builds its own frame.
class TestApp : public MyApp {
public:
    bool OnInit() override
    {
        SetUpLocale();
        wxImage::AddHandler(new wxPNGHandler);
        CallAfter([this] {
            m_result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
    // Turn toolkit assertions into test failures instead of dialogs.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override
    {
        ADD_FAILURE() << "wx assertion: " << wxString(cond) << " " << wxString(msg) << " at "
                      << wxString(file) << ":" << line << " in " << wxString(func);
    }
    int m_result = 1;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

// GTK and fontconfig keep caches until exit that LeakSanitizer would report;
// they are not ours.  Memory errors are still reported.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // No sound device is needed: SDL's dummy driver stands in unless a test
    // run asks for another one.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    // Under a busy virtual display a connection is now and then refused;
    // give the display a few chances before giving up.  A failed start
    // deletes its application object, so every attempt makes a new one.
    TestApp* app = nullptr;
    bool started = false;
    for (int attempt = 1; attempt <= 10 && !started; ++attempt) {
        app = new TestApp;
        wxApp::SetInstance(app);
        int wxArgc = 1;
        char* wxArgv[] = {argv[0], nullptr};
        started = wxEntryStart(wxArgc, wxArgv);
        if (!started) {
            fprintf(stderr, "display not ready (attempt %d)\n", attempt);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    if (!started || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 1;
    }
    wxTheApp->OnRun();
    const int result = app->m_result;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
