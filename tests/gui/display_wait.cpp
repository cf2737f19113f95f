// Kept apart from the tests: Xlib's macros clash with C++ headers.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

bool WaitForDisplay()
{
    for (int attempt = 1; attempt <= 50; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            if (attempt > 1)
                std::fprintf(stderr, "display ready after %d attempts\n", attempt);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}
