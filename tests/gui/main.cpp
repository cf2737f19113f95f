// Runs the GUI tests inside a real wx application (needs a display: the test
// command starts Xvfb).  The tests run from the main loop, so that waiting
// for events inside a test works as it does in the program.
#include <cstdlib>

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
    auto* app = new TestApp;
    wxApp::SetInstance(app);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 1;
    }
    wxTheApp->OnRun();
    const int result = app->m_result;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
