// Runs the GUI tests inside a real wx application (needs a display: the test
// command starts Xvfb).  The tests run from the main loop, so that waiting
// for events inside a test works as it does in the program.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>


#include <gtest/gtest.h>
#include <wx/wx.h>

#include "GuiTest.h"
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

// Waits until the display accepts a connection (display_wait.cpp).
bool WaitForDisplay();

// GTK and fontconfig keep caches until exit that LeakSanitizer would report;
// they are not ours.  Memory errors are still reported.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// When the toolkit fails to start (now and then under a loaded virtual
// display) it cannot be started again in the same process: start the test
// program afresh, a few times at most.
[[noreturn]] void Restart(std::vector<char*>& originalArgv)
{
    const char* previous = getenv("LARKSPAN_GUI_TEST_START");
    const int attempt = previous ? atoi(previous) + 1 : 2;
    if (attempt > 5) {
        fprintf(stderr, "cannot start the toolkit\n");
        _exit(1);
    }
    fprintf(stderr, "the toolkit did not start; starting again (attempt %d)\n", attempt);
    setenv("LARKSPAN_GUI_TEST_START", std::to_string(attempt).c_str(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    execv("/proc/self/exe", originalArgv.data());
    _exit(1);
}

int main(int argc, char** argv)
{
    std::vector<char*> originalArgv(argv, argv + argc);
    originalArgv.push_back(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    guitest::RemoveTempDirsAfterEachTest();
    // Listing the tests (ctest's discovery at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // No sound device is needed: SDL's dummy driver stands in unless a test
    // run asks for another one.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    // A virtual display under load now and then refuses a connection for a
    // moment: wait until it accepts one before the toolkit starts (the
    // toolkit cannot be started a second time in the same process).
    if (!WaitForDisplay()) {
        fprintf(stderr, "cannot open the display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        return 1;
    }
    auto* app = new TestApp;
    wxApp::SetInstance(app);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit())
        Restart(originalArgv);
    wxTheApp->OnRun();
    const int result = app->m_result;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
