#include "app/MyApp.h"

#include <wx/image.h>

#include "app/MyFrame.h"

MyFrame* MyApp::CreateMainWindow(const wxString& commandLineParam)
{
    auto* frame = new MyFrame("Larkspan");
    frame->Show(true);
    frame->ProcessCommandLine(commandLineParam);
    return frame;
}

bool MyApp::OnInit()
{
    // No call to the base: the command line is ours (at most one path).
    wxImage::AddHandler(new wxPNGHandler);
    // Exactly one argument names a file; two or more are ignored as a whole.
    const wxString param = argc == 2 ? wxString(argv[1]) : wxString();
    CreateMainWindow(param);
    return true;
}
