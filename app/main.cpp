/*
 * Has wxWidgets supply the entry point, which creates and runs a MyApp.
 */
#include "app/MyApp.h"

wxIMPLEMENT_APP(MyApp);
