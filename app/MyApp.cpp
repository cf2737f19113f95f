#include "app/MyApp.h"

#include <clocale>
#include <cstring>

#include <langinfo.h>

#include <wx/image.h>

#include "app/MyFrame.h"

wxString StartupParameter(const wxArrayString& args)
{
    // Exactly one argument names a file; two or more are ignored as a whole.
    return args.size() == 2 ? args[1] : wxString();
}

MyFrame* MyApp::CreateMainWindow(const wxString& commandLineParam)
{
    auto* frame = new MyFrame("Larkspan");
    frame->Show(true);
    frame->ProcessCommandLine(commandLineParam);
    return frame;
}

void MyApp::SetUpLocale()
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool MyApp::OnInit()
{
    SetUpLocale();
    // No call to the base: the command line is ours (at most one path).
    wxImage::AddHandler(new wxPNGHandler);
    CreateMainWindow(StartupParameter(argv.GetArguments()));
    return true;
}
