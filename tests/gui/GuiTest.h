// Support for tests that drive the real main window under a display.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/textdlg.h>
#include <wx/testing.h>
#include <wx/wx.h>

#include "app/MyFrame.h"

// Lets wxTEST_DIALOG answer the text-entry dialog:
//   wxTEST_DIALOG(code, wxExpectModal<wxTextEntryDialog>("text"));
// An empty text with wxID_CANCEL cancels it.
template <>
class wxExpectModal<wxTextEntryDialog> : public wxExpectModalBase<wxTextEntryDialog> {
public:
    explicit wxExpectModal(const wxString& value, int id = wxID_OK) : m_value(value), m_id(id) {}

protected:
    int OnInvoked(wxTextEntryDialog* dlg) const override
    {
        dlg->SetValue(m_value);
        return m_id;
    }

private:
    wxString m_value;
    int m_id;
};

namespace guitest {

// Pump the event loop until pred holds or the timeout passes.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Pump pending events for a while (for things that have no observable end).
void Pump(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

// Log lines without their time stamp ("HH:MM:SS: ").
std::vector<std::string> LogLines(const MyFrame& frame);
bool HasLogLine(const MyFrame& frame, const std::string& text);

// Source tree and a fresh temporary directory per call (removed when the
// test that made it ends, once RemoveTempDirsAfterEachTest has run).
std::string SourceDir();
std::string MakeTempDir();
void RemoveTempDirsAfterEachTest();

// A mono or stereo 16-bit file with a simple deterministic pattern.
void WriteTestWav(const std::string& path, int sampleFreq, int channels, int frames);

// Copies the first `frames` sample positions of a canonical WAV file into a
// new file with the header sizes adjusted.
void CutWav(const std::string& src, const std::string& dst, int frames);

// The pixels of a window as the screen shows them (read from the X server),
// once no window of another process covers it.  Empty when the display
// cannot be read.
wxImage ScreenPixels(const wxWindow* window);

// Same size and the same pixels.
bool SamePixels(const wxImage& a, const wxImage& b);

// Sends a command event with the given id to the frame, as a menu item or
// button would.
void SendCommand(MyFrame& frame, int id, wxEventType type = wxEVT_MENU);

// True when another thread can take the computation lock (the GUI thread
// always could: the lock is recursive).
bool ComputationLockIsFree();

// The lines appear in this order (other lines may come between them).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

// Creates the real main window the way start-up does; deletes it at the end.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    MyFrame* frame = nullptr;
    // Use instead of the plain start-up to pass a command-line parameter.
    void StartWith(const wxString& param);
};

}  // namespace guitest
