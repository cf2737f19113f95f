// Range play and continuous play of the real main window.  SDL's disk
// driver writes what would be heard to a file, so the bytes played can be
// compared with the recording; the dummy driver stands in for a device
// where only the flow matters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <wx/msgdlg.h>

#include "GuiTest.h"
#include "SoundTestSupport.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "canvas/gui/myCanvasPanel.h"
#include "playback/gui/SoundPlayer.h"
#include "tests/core/wav_builder.h"
#include "wave/CWavPara.h"
#include "wave/ParamBlock.h"

using namespace guitest;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Channel 1 of frames [first, first + count) of a canonical 16-bit file, as
// little-endian bytes.
std::vector<uint8_t> ChannelOneBytes(const std::string& wavPath, int channels, int first, int count)
{
    const std::vector<uint8_t> file = ReadBytes(wavPath);
    std::vector<uint8_t> out;
    for (int i = first; i < first + count; ++i) {
        const std::size_t at = 44 + static_cast<std::size_t>(i) * channels * 2;
        out.push_back(file.at(at));
        out.push_back(file.at(at + 1));
    }
    return out;
}

// The device output is silence, then exactly `expected`, then silence.
::testing::AssertionResult HeardExactly(const std::vector<uint8_t>& output, const std::vector<uint8_t>& expected)
{
    const auto at = std::search(output.begin(), output.end(), expected.begin(), expected.end());
    if (at == output.end())
        return ::testing::AssertionFailure() << "the samples are not in the " << output.size() << " bytes played";
    const bool silentBefore = std::all_of(output.begin(), at, [](uint8_t b) { return b == 0; });
    const bool silentAfter =
        std::all_of(at + static_cast<std::ptrdiff_t>(expected.size()), output.end(), [](uint8_t b) { return b == 0; });
    if (!silentBefore || !silentAfter)
        return ::testing::AssertionFailure() << "other sound around the samples";
    return ::testing::AssertionSuccess();
}

void FireTimer(MyFrame& frame, wxTimer& timer)
{
    wxTimerEvent event(timer);
    frame.ProcessWindowEvent(event);
}

// The main window with the audio driver chosen by the test.
class SoundWindow : public ListeningFixture {
protected:
    std::size_t LogCount() const { return LogLines(*frame).size(); }
    std::vector<std::string> LogSince(std::size_t first) const
    {
        const std::vector<std::string> lines = LogLines(*frame);
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())), lines.end()};
    }
};

TEST_F(SoundWindow, rangePlayHearsExactlyTheRangeOfChannelOne)
{
    const std::string heard = UseDiskDriver();
    const std::string wav = dir + "/stereo.wav";
    WriteTestWav(wav, 22050, 2, 30000);
    Load(wav);
    ASSERT_EQ(frame->m_wavePara->m_frameOffset, 0);
    frame->m_canvasPanelUp->m_playStart = 1000;
    frame->m_canvasPanelUp->m_playLength = 3000;

    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_sound && frame->m_sound->IsOk());
    ASSERT_TRUE(WaitFor([&] { return !frame->m_sound->IsPlaying(); }));
    frame->StopSound();
    frame->m_sound.reset();
    ShutdownSoundSystem();  // closes the device and its file

    EXPECT_TRUE(HeardExactly(ReadBytes(heard), ChannelOneBytes(wav, 2, 1000, 3000)));
}

// The disk driver without a delay of its own paces its output at the rate
// the device was opened with, so a recording played at a higher rate than
// its own would end early.  A second recording at another rate must get a
// device of its own rate (its output goes to a second file).
TEST_F(SoundWindow, rangePlayComesOutAtTheRecordingsOwnRate)
{
    UseDriver("disk");
    StartWith("");
    for (const int rate : {22050, 16000}) {
        SCOPED_TRACE(rate);
        const std::string wav = dir + "/r" + std::to_string(rate) + ".wav";
        WriteTestWav(wav, rate, 1, 3 * rate);
        SetEnv("SDL_DISKAUDIOFILE", dir + "/heard" + std::to_string(rate) + ".raw");
        ASSERT_TRUE(WaitFor([&] { return !frame->m_playGuard; }));
        frame->m_filePath = frame->m_fileName = wxString::FromUTF8(wav);
        frame->ReadData();
        ASSERT_EQ(frame->m_wavePara->m_sampleFreq, rate);
        frame->m_canvasPanelUp->m_playStart = 0;
        frame->m_canvasPanelUp->m_playLength = 2 * rate;  // two seconds

        const auto start = std::chrono::steady_clock::now();
        SendCommand(*frame, ID_PLAY);
        ASSERT_TRUE(frame->m_sound && frame->m_sound->IsOk());
        ASSERT_TRUE(WaitFor([&] { return !frame->m_sound->IsPlaying(); }));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The last of the 1024-sample buffers is handed out one buffer
        // period (64 ms at most) before the two seconds are over; at
        // 22050 Hz the 16000 Hz samples would be gone after 1.45 s.
        EXPECT_GE(seconds, 1.8);
    }
    frame->StopSound();
    frame->m_sound.reset();
    ShutdownSoundSystem();  // closes the device and its file

    for (const int rate : {22050, 16000}) {
        const std::string wav = dir + "/r" + std::to_string(rate) + ".wav";
        EXPECT_TRUE(HeardExactly(ReadBytes(dir + "/heard" + std::to_string(rate) + ".raw"),
                                 ChannelOneBytes(wav, 1, 0, 2 * rate)))
            << rate;
    }
}

TEST_F(SoundWindow, continuousPlayStreamsTheFileFromTheSectionStart)
{
    const std::string heard = UseDiskDriver();
    const std::string wav = dir + "/long.wav";
    const int total = 441000 + 20000;
    WriteTestWav(wav, 16000, 1, total);
    Load(wav);
    frame->m_jumptext->SetValue("16000");
    SendCommand(*frame, ID_JUMP_FORWARD, wxEVT_BUTTON);
    ASSERT_EQ(frame->m_wavePara->m_sectionStart, 16000);

    const std::size_t before = LogCount();
    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    ASSERT_TRUE(frame->m_streamFile);
    const std::vector<std::string> started = LogSince(before);
    ASSERT_GE(started.size(), 2u);
    EXPECT_EQ(started[started.size() - 2], "parameter changed.");
    EXPECT_EQ(started.back(), "start cont play");
    EXPECT_TRUE(frame->m_refreshTimerStreamPlay.IsRunning());
    EXPECT_TRUE(frame->m_refreshTimer.IsRunning());

    ASSERT_TRUE(WaitFor([&] { return frame->m_streamFile->IsStopped(); }, std::chrono::seconds(60)));
    const std::size_t atEnd = LogCount();
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    EXPECT_FALSE(frame->m_streamFile);
    EXPECT_FALSE(frame->m_refreshTimerStreamPlay.IsRunning());
    const std::vector<std::string> ended = LogSince(atEnd);
    ASSERT_GE(ended.size(), 3u);
    EXPECT_EQ(ended[0], "delete sound stream.");
    EXPECT_EQ(ended[1], "stream timer stoped.");
    EXPECT_EQ(ended.back(), "parameter restored.");

    ShutdownSoundSystem();  // closes the device and its file

    EXPECT_TRUE(HeardExactly(ReadBytes(heard), ChannelOneBytes(wav, 1, 16000, total - 16000)));
}

// Files the reader converts are streamed converted: a float file (format
// tag 3, the case that used to open nothing) and a 24-bit extensible one
// behind other chunks.  What is heard is what the reader read, both
// channels, from the section start to the end.
struct ConvertedCase {
    const char* name;
    wavbuild::Stored stored;
    int channels;
    bool extensible;
    const char* readLine;  // what the read says of the samples
};

class ConvertedSoundWindow : public SoundWindow, public ::testing::WithParamInterface<ConvertedCase> {};

TEST_P(ConvertedSoundWindow, continuousPlayHearsWhatTheReaderRead)
{
    using namespace wavbuild;
    const ConvertedCase& c = GetParam();
    const std::string heard = UseDiskDriver();
    const int frames = 30000;
    const wavbuild::Samples samples = MakeSamples(c.stored, c.channels, frames);
    const std::string wav = dir + "/converted.wav";
    {
        const Bytes bytes = Riff({{"LIST", {'I', 'N', 'F', 'O'}},
                                  {"fmt ", Fmt(c.stored, c.channels, 22050, c.extensible, !c.extensible)},
                                  {"fact", {0x30, 0x75, 0, 0}},
                                  {"data", samples.data}});
        std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    Load(wav);
    ASSERT_EQ(frame->m_wavePara->m_totalLength, frames);
    EXPECT_TRUE(HasLogLine(*frame, c.readLine));

    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    ASSERT_TRUE(frame->m_streamFile);
    EXPECT_TRUE(HasLogLine(*frame, "start cont play"));
    ASSERT_TRUE(WaitFor([&] { return frame->m_streamFile->IsStopped(); }, std::chrono::seconds(60)));
    frame->StopSound();
    ShutdownSoundSystem();  // closes the device and its file

    std::vector<uint8_t> expected;
    for (int j = 0; j < frames; ++j)
        for (int ch = 0; ch < c.channels; ++ch) {
            const auto v = static_cast<uint16_t>(samples.expected[ch][j]);
            expected.push_back(static_cast<uint8_t>(v & 0xFF));
            expected.push_back(static_cast<uint8_t>(v >> 8));
        }
    EXPECT_TRUE(HeardExactly(ReadBytes(heard), expected));
}

const ConvertedCase kConverted[] = {
    {"float32Stereo", wavbuild::Stored::Float32, 2, false, "32-bit floating-point samples, read as 16-bit values"},
    {"int24ExtensibleMono", wavbuild::Stored::Int24, 1, true, "24-bit integer samples, read as 16-bit values"},
    {"unsigned8Mono", wavbuild::Stored::UInt8, 1, false, "8-bit unsigned samples, read as 16-bit values"},
};
INSTANTIATE_TEST_SUITE_P(Formats, ConvertedSoundWindow, ::testing::ValuesIn(kConverted),
                         [](const auto& info) { return info.param.name; });

TEST_F(SoundWindow, pageTicksMoveTheSectionAndRestartTheMark)
{
    UseDriver("dummy");  // plays in real time: the stream lasts the whole test
    const std::string wav = dir + "/pages.wav";
    const int total = 900000;
    WriteTestWav(wav, 16000, 1, total);
    Load(wav);
    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    ASSERT_TRUE(frame->m_streamFile);
    CWavPara& wave = *frame->m_wavePara;
    const int32_t lmax = wave.m_sectionLimit;
    const int32_t q = frame->m_canvasPanelUp->m_playLength;
    ASSERT_GT(q, 0);

    // A whole page: the section moves by Lmax, the frame by -Lmax (to 0).
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    EXPECT_EQ(wave.m_sectionStart, lmax);
    EXPECT_EQ(wave.m_frameOffset, 0);
    EXPECT_EQ(frame->m_postext->GetValue(),
              wxString::FromUTF8(paramblock::FormatPositionText(lmax, 16000)) + " ");
    EXPECT_TRUE(frame->m_refreshTimer.IsRunning());
    EXPECT_EQ(frame->m_markPosition, 0);

    // The last page is short: the mark starts where the sound already is.
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    const int32_t moved = total - 2 * lmax - 1;
    const int32_t shortfall = lmax - moved;
    EXPECT_EQ(wave.m_sectionStart, lmax + moved);
    ASSERT_GT(q - shortfall, 0);
    EXPECT_EQ(frame->m_markPosition, shortfall);
    EXPECT_TRUE(frame->m_refreshTimer.IsRunning());

    // At the end of the sections nothing moves; at the end of the file the
    // stream goes.
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    EXPECT_EQ(wave.m_sectionStart, lmax + moved);
    ASSERT_TRUE(frame->m_streamFile);
    ASSERT_FALSE(frame->m_streamFile->IsStopped());
    frame->m_streamFile->SetPosition(playback::SecondsToTime(total / 16000));
    ASSERT_TRUE(WaitFor([&] { return frame->m_streamFile->IsStopped(); }, std::chrono::seconds(60)));
    const std::size_t atEnd = LogCount();
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    const std::vector<std::string> end = LogSince(atEnd);
    ASSERT_GE(end.size(), 2u);
    EXPECT_EQ(end[0], "delete sound stream.");
    EXPECT_EQ(end[1], "stream timer stoped.");
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
    EXPECT_EQ(frame->m_markRemaining, 0);
}

TEST_F(SoundWindow, stopEndsContinuousPlayAndRestoresTheUserParameters)
{
    UseDriver("dummy");
    const std::string wav = dir + "/stop.wav";
    WriteTestWav(wav, 22050, 2, 30000);
    Load(wav);
    const wxString user = frame->m_text->GetValue();
    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    ASSERT_TRUE(frame->m_streamFile);
    EXPECT_EQ(frame->m_savedUserParamText, user);

    const std::size_t before = LogCount();
    SendCommand(*frame, ID_CONT_STOP, wxEVT_BUTTON);
    EXPECT_FALSE(frame->m_streamFile);
    EXPECT_FALSE(frame->m_refreshTimerStreamPlay.IsRunning());
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
    EXPECT_EQ(frame->m_savedUserParamText, "");
    const std::vector<std::string> lines = LogSince(before);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(InOrder(lines, {"parameter restored.", "stop cont play"}));
    EXPECT_EQ(lines.back(), "stop cont play");

    // Without a parameter text from loading nothing is changed or restored.
    frame->m_loadedParamText.clear();
    const std::size_t again = LogCount();
    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    SendCommand(*frame, ID_CONT_STOP, wxEVT_BUTTON);
    EXPECT_EQ(LogSince(again), (std::vector<std::string>{"start cont play", "stop cont play"}));
}

// The stream wrapper reports the kind and length of what it opened; files it
// cannot stream give nothing.
TEST_F(SoundWindow, mediaFilesOpenOnlyWhatCanBeStreamed)
{
    UseDriver("dummy");
    const std::string wav = dir + "/two.wav";
    WriteTestWav(wav, 16000, 2, 16000 * 75 + 100);
    auto wave = OpenMediaFile(wxString::FromUTF8(wav));
    ASSERT_TRUE(wave);
    EXPECT_FALSE(wave->NeedWindow());
    EXPECT_EQ(wave->GetStringType(), "WAVE file");
    EXPECT_EQ(wave->GetStringInformation(), "Data encoding: PCM signed little endian\nSampling rate: 16000\n"
                                            "Bits per sample: 16\nNumber of channels: 2\n");
    const SoundTime length = wave->GetLength();
    EXPECT_EQ(length.hours, 0);
    EXPECT_EQ(length.minutes, 1);
    EXPECT_EQ(length.seconds, 15);
    EXPECT_TRUE(wave->IsStopped());
    wave->SetPosition(playback::SecondsToTime(10));
    EXPECT_EQ(playback::TotalSeconds(wave->GetPosition()), 0u);  // nothing while stopped
    wave->Play();
    EXPECT_FALSE(wave->IsStopped());
    EXPECT_EQ(playback::TotalSeconds(wave->GetPosition()), 10u);
    wave->Pause();
    EXPECT_TRUE(wave->IsPaused());
    wave->Resume();
    EXPECT_FALSE(wave->IsPaused());
    wave->Stop();
    EXPECT_TRUE(wave->IsStopped());

    const std::string text = dir + "/notes.txt";
    std::ofstream(text) << "RIFF, but not really\n";
    EXPECT_FALSE(OpenMediaFile(wxString::FromUTF8(text)));
    EXPECT_FALSE(OpenMediaFile(wxString::FromUTF8(dir + "/missing.wav")));
}

// What was heard last is exactly `expected`, followed only by silence.
::testing::AssertionResult HeardLast(const std::vector<uint8_t>& output, const std::vector<uint8_t>& expected)
{
    const auto at = std::find_end(output.begin(), output.end(), expected.begin(), expected.end());
    if (at == output.end())
        return ::testing::AssertionFailure() << "the samples are not in the " << output.size() << " bytes played";
    if (!std::all_of(at + static_cast<std::ptrdiff_t>(expected.size()), output.end(), [](uint8_t b) { return b == 0; }))
        return ::testing::AssertionFailure() << "other sound after the samples";
    return ::testing::AssertionSuccess();
}

// A stopped stream ignores Pause; the next Play starts it from the position
// last set, whether it never played, was stopped, or played to its end.
enum class History { NeverPlayed, Stopped, PlayedToTheEnd };

const char* Name(History h)
{
    switch (h) {
    case History::NeverPlayed: return "neverPlayed";
    case History::Stopped: return "stopped";
    default: return "playedToTheEnd";
    }
}
void PrintTo(History h, std::ostream* os) { *os << Name(h); }

class StoppedStreamWindow : public SoundWindow, public ::testing::WithParamInterface<History> {};

TEST_P(StoppedStreamWindow, pauseThenPlayStartsFromItsPosition)
{
    const std::string heard = UseDiskDriver();
    const std::string wav = dir + "/stream.wav";
    const int rate = 16000, frames = 3 * rate;
    WriteTestWav(wav, rate, 1, frames);
    auto file = OpenMediaFile(wxString::FromUTF8(wav));
    ASSERT_TRUE(file);
    if (GetParam() == History::Stopped) {
        file->Play();
        file->Stop();
    } else if (GetParam() == History::PlayedToTheEnd) {
        file->SetPosition(playback::SecondsToTime(2));
        file->Play();
        ASSERT_TRUE(WaitFor([&] { return file->IsStopped(); }, std::chrono::seconds(20)));
    }
    ASSERT_TRUE(file->IsStopped());

    file->SetPosition(playback::SecondsToTime(1));
    file->Pause();
    EXPECT_FALSE(file->IsPaused());
    EXPECT_TRUE(file->IsStopped());
    file->Play();
    EXPECT_FALSE(file->IsStopped());
    EXPECT_EQ(playback::TotalSeconds(file->GetPosition()), 1u);
    ASSERT_TRUE(WaitFor([&] { return file->IsStopped(); }, std::chrono::seconds(20)));
    file.reset();
    ShutdownSoundSystem();  // closes the device and its file

    EXPECT_TRUE(HeardLast(ReadBytes(heard), ChannelOneBytes(wav, 1, rate, frames - rate)));
}

INSTANTIATE_TEST_SUITE_P(Histories, StoppedStreamWindow,
                         ::testing::Values(History::NeverPlayed, History::Stopped, History::PlayedToTheEnd),
                         [](const auto& info) { return std::string(Name(info.param)); });

// Without a sound device: range play is silent and says nothing, continuous
// play shows its message box once and goes on until the first page tick
// finds the stream stopped.  No text of SDL or ALSA reaches the log.
class ExpectMajorError : public wxExpectModalBase<wxMessageDialog, ExpectMajorError> {
protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetTitle(), "Major error !");
        EXPECT_EQ(dlg->GetMessage(), "Your system has no multimedia capabilities. We are exiting now.");
        return wxID_OK;
    }
};

struct NoDevice {
    const char* name;
    const char* driver;
    const char* device;  // AUDIODEV, a device that does not exist
};

class NoDeviceWindow : public SoundWindow, public ::testing::WithParamInterface<NoDevice> {};

TEST_P(NoDeviceWindow, playsSilentlyAndReportsOnlyTheMessageBox)
{
    UseDriver(GetParam().driver);
    SetEnv("AUDIODEV", GetParam().device);
    const std::string wav = dir + "/quiet.wav";
    WriteTestWav(wav, 16000, 1, 20000);
    Load(wav);
    const std::size_t before = LogCount();

    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_sound);
    EXPECT_FALSE(frame->m_sound->IsOk());
    EXPECT_TRUE(frame->m_refreshTimer.IsRunning());  // the mark runs all the same
    EXPECT_EQ(LogCount(), before);

    wxTEST_DIALOG(SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON), ExpectMajorError());
    ASSERT_TRUE(frame->m_streamFile);
    EXPECT_TRUE(frame->m_streamFile->IsStopped());
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    EXPECT_FALSE(frame->m_streamFile);

    const std::vector<std::string> lines = LogSince(before);
    EXPECT_TRUE(InOrder(lines, {"parameter changed.", "start cont play", "delete sound stream.",
                                "stream timer stoped.", "parameter restored."}));
    for (const std::string& line : lines)
        for (const char* foreign : {"ALSA", "alsa", "SDL", "snd_", "audio"})
            EXPECT_EQ(line.find(foreign), std::string::npos) << line;
}

const NoDevice kNoDevices[] = {
    {"alsaWithoutThatCard", "alsa", "hw:99,0"},
    {"noSuchDriver", "nosuchdriver", ""},
};
INSTANTIATE_TEST_SUITE_P(Drivers, NoDeviceWindow, ::testing::ValuesIn(kNoDevices),
                         [](const auto& info) { return info.param.name; });

TEST_F(SoundWindow, playGuardLetsOneRequestThroughPer200ms)
{
    UseDriver("dummy");
    const std::string wav = dir + "/guard.wav";
    WriteTestWav(wav, 22050, 1, 30000);
    Load(wav);
    SendCommand(*frame, ID_PLAY);
    const int32_t full = frame->m_markRemaining;
    ASSERT_GT(full, 200);
    FireTimer(*frame, frame->m_refreshTimer);
    EXPECT_EQ(frame->m_markRemaining, full - 100);

    SendCommand(*frame, ID_PLAY);  // within the guard time: ignored
    EXPECT_EQ(frame->m_markRemaining, full - 100);

    ASSERT_TRUE(WaitFor([&] { return !frame->m_playGuard; }));
    SendCommand(*frame, ID_PLAY);
    EXPECT_EQ(frame->m_markRemaining, full);
    frame->StopSound();
}

struct RateCase {
    const char* name;
    int rate;
    bool plays;
};

class RateWindow : public SoundWindow, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateWindow, playsFrom16000HzOnly)
{
    UseDriver("dummy");
    const std::string wav = dir + "/rate.wav";
    WriteTestWav(wav, GetParam().rate, 1, 30000);
    Load(wav);
    SendCommand(*frame, ID_PLAY);
    EXPECT_EQ(frame->m_sound != nullptr, GetParam().plays);
    EXPECT_EQ(frame->m_refreshTimer.IsRunning(), GetParam().plays);
    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    EXPECT_EQ(frame->m_streamFile != nullptr, GetParam().plays);
    EXPECT_EQ(HasLogLine(*frame, "start cont play"), GetParam().plays);
    frame->StopSound();
}

const RateCase kRates[] = {{"r16000", 16000, true}, {"r15999", 15999, false}};
INSTANTIATE_TEST_SUITE_P(Rates, RateWindow, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return info.param.name; });

TEST_F(SoundWindow, muteSilencesMemoPlayButNotThePlayCommand)
{
    UseDriver("dummy");
    const std::string wav = dir + "/mute.wav";
    WriteTestWav(wav, 22050, 1, 30000);
    Load(wav);
    frame->m_playMute->SetValue(true);
    frame->PlayMemoRange();
    EXPECT_FALSE(frame->m_sound);
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());

    ASSERT_TRUE(WaitFor([&] { return !frame->m_playGuard; }));
    SendCommand(*frame, ID_PLAY);
    EXPECT_TRUE(frame->m_sound && frame->m_sound->IsOk());
    EXPECT_TRUE(frame->m_refreshTimer.IsRunning());
    SendCommand(*frame, ID_STOP);
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
    EXPECT_FALSE(frame->m_sound->IsPlaying());
}

// The live spectrum follows the mark when the main canvas shows a single
// spectrum, the option allows it and the slice ends before the range does.
struct LiveCase {
    const char* name;
    int playLength;  // 0: the whole frame
    bool noSpectrum;
    bool follows;
};

class LiveSpectrumWindow : public SoundWindow, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveSpectrumWindow, followsTheMarkWhenItFits)
{
    UseDriver("dummy");
    // Two tones: 500 Hz for the first 6000 samples, 3000 Hz after them.
    const int rate = 22050;
    std::vector<int16_t> samples(30000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double hz = i < 6000 ? 500.0 : 3000.0;
        samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * double(i) / rate));
    }
    const std::string wav = dir + "/tones.wav";
    WriteMonoWav(wav, rate, samples);
    Load(wav);
    ASSERT_EQ(frame->m_canvasPanel->m_displayMode, 1);
    const CWorkMemory& work = *frame->m_workPara;
    const int bins = work.m_fftSize / 2;
    const std::vector<double> atStart(work.m_recoveryDbSingle.get(), work.m_recoveryDbSingle.get() + bins);

    frame->m_playNoSpect->SetValue(GetParam().noSpectrum);
    if (GetParam().playLength > 0)
        frame->m_canvasPanelUp->m_playLength = GetParam().playLength;
    SendCommand(*frame, ID_PLAY);
    FireTimer(*frame, frame->m_refreshTimer);
    EXPECT_EQ(frame->m_canvasPanelUp->m_markWidth, 1);  // the mark is drawn

    const std::vector<double> now(work.m_recoveryDbSingle.get(), work.m_recoveryDbSingle.get() + bins);
    double largest = 0;
    for (int i = 0; i < bins; ++i)
        largest = std::max(largest, std::abs(now[i] - atStart[i]));
    EXPECT_EQ(largest > 1.0, GetParam().follows) << "largest change " << largest << " dB";
    frame->StopSound();
    EXPECT_EQ(frame->m_canvasPanelUp->m_markWidth, 0);
}

const LiveCase kLive[] = {
    {"wholeFrame", 0, false, true},
    {"optionOff", 0, true, false},
    // F = 4096; one step of this range is 4196 / 2 samples.
    {"shorterThanSliceAndStep", 4096 + 100, false, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, LiveSpectrumWindow, ::testing::ValuesIn(kLive),
                         [](const auto& info) { return info.param.name; });

TEST_F(SoundWindow, theSamplePlaysWithAMovingMarkAndStopsCleanly)
{
    UseDriver("dummy");
    Load(SourceDir() + "/samples/talk.wav");
    ASSERT_GT(frame->m_canvasPanelUp->m_playLength, 0);
    const int32_t rate = frame->m_wavePara->m_sampleFreq;
    // Two seconds: twenty ticks of the mark.
    frame->m_canvasPanelUp->m_playLength = std::min(frame->m_canvasPanelUp->m_playLength, 2 * rate);

    // Where the mark stands at every tick (a busy machine may run several
    // ticks within one wait): it only moves to the right.
    std::vector<int> seen;
    frame->Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent& event) {
            if (frame->m_canvasPanelUp->m_markWidth == 1)
                seen.push_back(frame->m_canvasPanelUp->m_markX);
            event.Skip();
        },
        ID_REFRESH_TIMER);

    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_sound && frame->m_sound->IsOk());
    EXPECT_TRUE(frame->m_sound->IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return !frame->m_refreshTimer.IsRunning(); }));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LT(seen.front(), seen.back());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(frame->m_canvasPanelUp->m_markWidth, 0);
    EXPECT_EQ(frame->m_markRemaining, 0);
    EXPECT_EQ(frame->m_markPosition, 0);
    ASSERT_TRUE(WaitFor([&] { return !frame->m_sound->IsPlaying(); }));
}

}  // namespace
