/*
 * Renders the embedded SVG anew at each requested pixel size, so small and large icons come from
 * the vector drawing, not from one scaled bitmap.
 */
#include "app/ProgramIcon.h"

#include <wx/bmpbndl.h>

#include "app/ProgramIconSvg.h"

wxIcon ProgramIcon(int size)
{
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(kSampleIconSvg, wxSize(64, 64));
    wxIcon icon;
    icon.CopyFromBitmap(bundle.GetBitmap(wxSize(size, size)));
    return icon;
}

wxIconBundle ProgramIcons()
{
    wxIconBundle icons;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icons.AddIcon(ProgramIcon(size));
    return icons;
}
