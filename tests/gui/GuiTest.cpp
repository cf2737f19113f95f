/*
 * Lets tests run the real main window on their own thread by turning the event loop by hand:
 * queued events, idle work and a yield, with a short sleep between rounds. A test typically
 * creates the window through the fixture, sends it commands, waits for a condition and then reads
 * the list box of log lines. Teardown destroys the window and pumps again. Around this are
 * builders of small WAV files and temporary folders, which a shared list remembers until a test
 * listener deletes them.
 */
#include "GuiTest.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/evtloop.h>

#include "app/MyApp.h"

namespace guitest {

// The predicate runs on the calling thread and is tried before the clock is read, so a condition
// that already holds succeeds even with a zero timeout, and the last round of events still counts.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Pump(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<std::string> LogLines(const MyFrame& frame)
{
    std::vector<std::string> lines;
    for (unsigned i = 0; i < frame.m_lboxLog->GetCount(); ++i) {
        std::string line(frame.m_lboxLog->GetString(i).utf8_str());
        // The colons inside the time stamp have no space after them, so the first match ends the
        // stamp: "12:34:56: a: b" gives "a: b".
        const std::size_t sep = line.find(": ");
        lines.push_back(sep == std::string::npos ? line : line.substr(sep + 2));
    }
    return lines;
}

bool ComputationLockIsFree()
{
    std::atomic<bool> free{false};
    std::thread probe([&] {
        if (TheApp().m_computationLock.TryEnter()) {
            free = true;
            TheApp().m_computationLock.Leave();
        }
    });
    // The join makes the result final before it is read; it tells only whether the lock was free
    // at that moment.
    probe.join();
    return free;
}

::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end())
            return ::testing::AssertionFailure() << "missing or out of order: " << w;
        // Stepping past the match makes a repeated wanted line need a second occurrence: "a", "a"
        // is not found in "a", "b".
        ++at;
    }
    return ::testing::AssertionSuccess();
}

bool HasLogLine(const MyFrame& frame, const std::string& text)
{
    for (const std::string& line : LogLines(frame))
        if (line == text)
            return true;
    return false;
}

std::string SourceDir() { return LARKSPAN_SOURCE_DIR; }

namespace {

// The folders made during the running test; removed when it ends.
std::vector<std::string>& TestFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

// Removes every folder a test made, whatever the test did with it.
class TempFolderCleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const std::string& folder : TestFolders()) {
            // The error-code overload does not throw, so a folder the test already removed does
            // not stop the cleanup of the others.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        TestFolders().clear();
    }
};

}  // namespace

std::string MakeTempDir()
{
    // A writable array, because mkdtemp replaces the X characters in place and returns a pointer
    // to this same buffer.
    char templ[] = "/tmp/larkspan-gui-XXXXXX";
    const char* dir = mkdtemp(templ);
    // Never a folder that another test or another run could share.
    if (!dir) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return "/nonexistent-larkspan-test-folder";
    }
    TestFolders().push_back(dir);
    return dir;
}

// Call once, before the tests run; the listener list takes ownership of the cleaner.
void RemoveTempDirsAfterEachTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderCleaner);
}

void WriteTestWav(const std::string& path, int sampleFreq, int channels, int frames)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto put16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xff)); out.put(static_cast<char>(v >> 8)); };
    // Two bytes per sample: 10 stereo frames give 40 data bytes and a RIFF size of 76.
    const uint32_t dataSize = static_cast<uint32_t>(frames) * channels * 2;
    out.write("RIFF", 4); put32(36 + dataSize); out.write("WAVE", 4);
    out.write("fmt ", 4); put32(16); put16(1); put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(sampleFreq)); put32(static_cast<uint32_t>(sampleFreq) * static_cast<uint32_t>(channels) * 2u);
    put16(static_cast<uint16_t>(channels * 2)); put16(16);
    out.write("data", 4); put32(dataSize);
    // Values stay within -10000 to 9999, and the channels differ: frame 0 holds -10000 and -9000.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            put16(static_cast<uint16_t>(static_cast<int16_t>(((i * 37 + c * 1000) % 20000) - 10000)));
}

// The source must have a 44-byte header and 16-bit samples, since the offsets are fixed.
void CutWav(const std::string& src, const std::string& dst, int frames)
{
    std::ifstream in(src, std::ios::binary);
    std::vector<char> header(44);
    in.read(header.data(), 44);
    const int channels = static_cast<unsigned char>(header[22]);
    std::vector<char> data(static_cast<std::size_t>(frames) * channels * 2);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A source shorter than the request yields fewer bytes, and the sizes written below follow
    // what was really read.
    data.resize(static_cast<std::size_t>(in.gcount()));
    auto put32 = [&](int at, uint32_t v) { for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xff); };
    put32(4, static_cast<uint32_t>(36 + data.size()));
    put32(40, static_cast<uint32_t>(data.size()));
    std::ofstream out(dst, std::ios::binary);
    out.write(header.data(), 44);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void SendCommand(MyFrame& frame, int id, wxEventType type)
{
    wxCommandEvent event(type, id);
    event.SetEventObject(&frame);
    // The handler runs before this returns; only work it queues needs pumping afterwards.
    frame.ProcessWindowEvent(event);
}

void FrameFixture::SetUp() {}

void FrameFixture::StartWith(const wxString& param)
{
    frame = MyApp::CreateMainWindow(param);
    Pump(std::chrono::milliseconds(20));
}

void FrameFixture::TearDown()
{
    if (frame) {
        frame->Destroy();
        // Destroy may only schedule the deletion of a top-level window, which idle processing then
        // carries out.
        Pump(std::chrono::milliseconds(20));
        frame = nullptr;
    }
}

}  // namespace guitest
