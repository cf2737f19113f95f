// The application object: builds the main window and owns the locks shared by
// the memo tour and the computation run.
#pragma once

#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/thread.h>

class wxThread;
class MyFrame;

class MyApp : public wxApp {
public:
    bool OnInit() override;

    std::vector<wxThread*> m_tourThreads;   // running memo-tour threads (not owned: detached)
    wxCriticalSection m_tourThreadsLock;    // guards m_tourThreads
    wxCriticalSection m_computationLock;    // held from a run's start to its end's handling

    // Takes the user's locale for messages and times, keeps numbers in the
    // "C" form, and makes sure narrow strings are read as UTF-8 (the
    // program's texts are UTF-8 in the source).
    static void SetUpLocale();

    // Exposed so that a test harness can create the frame the way start-up does.
    static MyFrame* CreateMainWindow(const wxString& commandLineParam);
};

// The file named on the command line: the one argument after the program
// name, or empty when there are none or several.
wxString StartupParameter(const wxArrayString& args);

// The running application object (also when a test harness derives from MyApp).
inline MyApp& TheApp() { return *static_cast<MyApp*>(wxTheApp); }
