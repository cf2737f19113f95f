// The program's icon (the icon resource `sample`, drawn from app/icon/sample.svg):
// for the main window, the about box and the desktop entry.
#pragma once

#include <wx/icon.h>
#include <wx/iconbndl.h>

// The icon at size × size pixels.
wxIcon ProgramIcon(int size);
// The icon at the sizes window managers and panels ask for.
wxIconBundle ProgramIcons();
