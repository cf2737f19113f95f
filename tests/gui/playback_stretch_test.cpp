// Playback speed and repeat in the real main window, heard through SDL's
// disk driver: the normal speed plays the samples unchanged; other speeds
// play what the stretcher makes of the range, as long as the range lasts at
// that speed and at the pitch of the recording; repeat plays the range again
// after its pause until F10; continuous play streams the file stretched and
// pages at the pace of the speed.
#include <algorithm>
#include <cmath>
#include <thread>

#include <wx/choice.h>
#include <wx/menu.h>

#include "SoundTestSupport.h"
#include "app/IdList.h"
#include "canvas/gui/myCanvasPanel.h"
#include "playback/PlaybackMath.h"
#include "playback/SpeechStretcher.h"
#include "tests/pitch_probe.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

constexpr int kRate = 44100;

// The device output without the silence before and after the sound.
std::vector<int16_t> SoundOnly(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> all = Samples(bytes);
    const auto first = std::find_if(all.begin(), all.end(), [](int16_t v) { return v != 0; });
    const auto last = std::find_if(all.rbegin(), all.rend(), [](int16_t v) { return v != 0; }).base();
    if (first >= last)
        return {};
    return {first, last};
}

void FireTimer(MyFrame& frame, wxTimer& timer)
{
    wxTimerEvent event(timer);
    frame.ProcessWindowEvent(event);
}

class SpeedWindow : public ListeningFixture {
protected:
    // Loads a recording and sets the play range [p, p + q) of the frame.
    void LoadWithRange(const std::string& wav, int32_t p, int32_t q)
    {
        Load(wav);
        ASSERT_EQ(frame->m_wavePara->m_frameOffset, 0);
        frame->m_canvasPanelUp->m_playStart = p;
        frame->m_canvasPanelUp->m_playLength = q;
    }
    void ChooseSpeed(int percent)
    {
        frame->m_playSpeed->SetSelection(playback::SpeedIndex(percent));
        ASSERT_EQ(frame->PlaySpeed(), percent);
    }
    // The section's channel-1 samples of the play range.
    std::vector<int16_t> RangeSamples(int32_t p, int32_t q) const
    {
        const int16_t* section = frame->m_wavePara->m_sectionSamples16.get();
        return {section + p, section + p + q};
    }
};

TEST_F(SpeedWindow, controlsAndShortcutsChooseTheSpeed)
{
    Load(SourceDir() + "/samples/talk.wav");
    ASSERT_EQ(frame->m_playSpeed->GetCount(), 21u);
    EXPECT_EQ(frame->m_playSpeed->GetString(0), wxString::FromUTF8("0.50倍"));
    EXPECT_EQ(frame->m_playSpeed->GetString(20), wxString::FromUTF8("1.50倍"));
    EXPECT_EQ(frame->m_playSpeed->GetStringSelection(), wxString::FromUTF8("1.00倍"));
    EXPECT_FALSE(frame->m_playRepeat->GetValue());
    EXPECT_EQ(frame->m_playRepeat->GetLabel(), wxString::FromUTF8("&繰り返し"));
    ASSERT_EQ(frame->m_repeatPause->GetCount(), 3u);
    EXPECT_EQ(frame->m_repeatPause->GetSelection(), 0);

    struct Item { int id; const char* label; const char* help; int key; };
    const Item items[] = {
        {ID_SPEED_SLOWER, "&再生速度を下げる\tCtrl-Down", "Slower playback", WXK_DOWN},
        {ID_SPEED_FASTER, "&再生速度を上げる\tCtrl-Up", "Faster playback", WXK_UP},
        {ID_SPEED_NORMAL, "&再生速度を標準に\tCtrl-0", "Normal playback speed", '0'},
    };
    for (const Item& item : items) {
        wxMenuItem* mi = frame->GetMenuBar()->FindItem(item.id);
        ASSERT_NE(mi, nullptr) << item.id;
        EXPECT_EQ(mi->GetItemLabel(), wxString::FromUTF8(item.label));
        EXPECT_EQ(mi->GetHelp(), item.help);
        const std::unique_ptr<wxAcceleratorEntry> accel(mi->GetAccel());
        ASSERT_TRUE(accel) << item.id;
        EXPECT_EQ(accel->GetKeyCode(), item.key);
        EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL);
    }

    SendCommand(*frame, ID_SPEED_SLOWER);
    EXPECT_EQ(frame->PlaySpeed(), 95);
    EXPECT_TRUE(HasLogLine(*frame, "再生速度を 0.95倍 にしました。"));
    for (int i = 0; i < 30; ++i)
        SendCommand(*frame, ID_SPEED_SLOWER);
    EXPECT_EQ(frame->PlaySpeed(), 50);
    SendCommand(*frame, ID_SPEED_NORMAL);
    EXPECT_EQ(frame->PlaySpeed(), 100);
    for (int i = 0; i < 30; ++i)
        SendCommand(*frame, ID_SPEED_FASTER);
    EXPECT_EQ(frame->PlaySpeed(), 150);
    EXPECT_EQ(frame->m_playSpeed->GetStringSelection(), wxString::FromUTF8("1.50倍"));
}

TEST_F(SpeedWindow, normalSpeedPlaysTheSamplesUnchanged)
{
    const std::string heard = UseDiskDriver();
    const std::string wav = dir + "/stereo.wav";
    WriteTestWav(wav, 22050, 2, 30000);
    LoadWithRange(wav, 1000, 3000);
    // Away from the normal speed and back by the shortcuts.
    SendCommand(*frame, ID_SPEED_SLOWER);
    SendCommand(*frame, ID_SPEED_NORMAL);

    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_sound && frame->m_sound->IsOk());  // the plain range image
    ASSERT_TRUE(WaitFor([&] { return !frame->m_sound->IsPlaying(); }));
    CloseDevice();

    const std::vector<uint8_t> bytes = ReadFileBytes(heard);
    std::vector<uint8_t> expected;
    const std::vector<uint8_t> file = ReadFileBytes(wav);
    for (int i = 1000; i < 4000; ++i) {
        expected.push_back(file[44 + 4 * i]);
        expected.push_back(file[44 + 4 * i + 1]);
    }
    const auto at = std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end());
    ASSERT_NE(at, bytes.end());
    EXPECT_TRUE(std::all_of(bytes.begin(), at, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(expected.size()), bytes.end(),
                            [](uint8_t b) { return b == 0; }));
}

struct StretchCase {
    const char* name;
    int speed;
    bool speech;  // the bundled speech, else a steady vowel
};

class StretchedPlay : public SpeedWindow, public ::testing::WithParamInterface<StretchCase> {};

// What the disk driver heard: the stretcher's rendering of the range, bit
// for bit (the one larkspan-cli stretch writes), lasting the range's length
// divided by the speed within 1 %, at the pitch of the recording within 2 %
// (autocorrelation with parabolic interpolation: the median of the vowel's
// frames, or of the voiced frames of the speech).  The mark starts with the
// time the range sounds at that speed.
TEST_P(StretchedPlay, soundsTheRangeLongerOrShorterAtItsPitch)
{
    const StretchCase& c = GetParam();
    const std::string heard = UseDiskDriver(UnhurriedDelay(kRate));
    std::string wav = SourceDir() + "/samples/talk.wav";
    int32_t p = kRate, q = 2 * kRate;
    if (!c.speech) {
        wav = dir + "/vowel.wav";
        WriteMonoWav(wav, kRate, pitch_probe::Vowel(2 * kRate, kRate, 140.0));
        p = kRate / 2;
        q = kRate;
    }
    LoadWithRange(wav, p, q);
    ChooseSpeed(c.speed);

    SendCommand(*frame, ID_PLAY);
    const std::vector<int16_t> range = RangeSamples(p, q);
    ASSERT_TRUE(frame->m_loopSound && frame->m_loopSound->IsOk());
    EXPECT_FALSE(frame->m_sound);
    EXPECT_EQ(frame->m_markRemaining, int64_t{q} * 100000 / (int64_t{kRate} * c.speed));
    ASSERT_TRUE(WaitFor([&] { return !frame->m_loopSound->IsPlaying(); }, std::chrono::seconds(120)));
    CloseDevice();

    const std::vector<int16_t> sound = SoundOnly(ReadFileBytes(heard));
    const double expectedLength = double(q) * 100 / c.speed;
    EXPECT_NEAR(double(sound.size()), expectedLength, 0.01 * expectedLength);
    const std::vector<int16_t> rendered = playback::StretchSamples(range.data(), range.size(), kRate, c.speed);
    EXPECT_TRUE(std::search(rendered.begin(), rendered.end(), sound.begin(), sound.end()) != rendered.end())
        << "what was heard is not what the stretcher renders";

    if (c.speech) {
        const auto before = pitch_probe::MedianVoicedPitch(range, kRate);
        const auto after = pitch_probe::MedianVoicedPitch(sound, kRate);
        ASSERT_GE(before.frames, 20u);
        ASSERT_GE(after.frames, 10u);
        EXPECT_NEAR(after.median, before.median, 0.02 * before.median);
    } else {
        for (double at : {0.25, 0.5, 0.75}) {
            const auto frameAt = static_cast<std::size_t>(at * double(sound.size()));
            EXPECT_NEAR(pitch_probe::FramePitch(sound.data() + frameAt, 4096, kRate), 140.0, 2.8) << at;
        }
    }
}

const StretchCase kStretchCases[] = {
    {"vowelAtHalf", 50, false},      {"vowelAtThreeQuarters", 75, false}, {"vowelAtOneAndAHalf", 150, false},
    {"speechAtHalf", 50, true},      {"speechAtThreeQuarters", 75, true}, {"speechAtOneAndAHalf", 150, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, StretchedPlay, ::testing::ValuesIn(kStretchCases),
                         [](const auto& info) { return info.param.name; });

struct RepeatCase {
    const char* name;
    int speed;
    int pauseChoice;
};

class RepeatedPlay : public SpeedWindow, public ::testing::WithParamInterface<RepeatCase> {};

// Three passes heard one after another: the range as the speed sounds it,
// then the chosen pause in silence (none, once or twice that length).
TEST_P(RepeatedPlay, playsTheRangeAgainAfterItsPause)
{
    const RepeatCase& c = GetParam();
    const std::string heard = UseDiskDriver(c.speed == 100 ? 1 : UnhurriedDelay(kRate));
    const std::string wav = dir + "/vowel.wav";
    WriteMonoWav(wav, kRate, pitch_probe::Vowel(kRate, kRate, 140.0));
    const int32_t p = 1000, q = 8000;
    LoadWithRange(wav, p, q);
    ChooseSpeed(c.speed);
    frame->m_playRepeat->SetValue(true);
    frame->m_repeatPause->SetSelection(c.pauseChoice);

    SendCommand(*frame, ID_PLAY);
    const std::vector<int16_t> range = RangeSamples(p, q);
    ASSERT_TRUE(frame->m_loopSound && frame->m_loopSound->IsPlaying());
    EXPECT_TRUE(frame->m_loopSound->Repeating());
    ASSERT_TRUE(WaitFor([&] { return frame->m_loopSound->Passes() >= 4; }, std::chrono::seconds(60)));
    SendCommand(*frame, ID_STOP);
    EXPECT_FALSE(frame->m_loopSound->IsPlaying());
    CloseDevice();

    const std::vector<int16_t> pass = playback::StretchSamples(range.data(), range.size(), kRate, c.speed);
    const std::size_t pause = pass.size() * static_cast<std::size_t>(c.pauseChoice);
    const std::vector<int16_t> all = Samples(ReadFileBytes(heard));
    const auto first = std::search(all.begin(), all.end(), pass.begin(), pass.end());
    ASSERT_NE(first, all.end()) << "the first pass was not heard whole";
    ASSERT_TRUE(std::all_of(all.begin(), first, [](int16_t v) { return v == 0; }));
    ASSERT_GE(std::size_t(all.end() - first), 3 * (pass.size() + pause));
    for (std::size_t k = 0; k < 3; ++k) {
        const auto at = first + static_cast<std::ptrdiff_t>(k * (pass.size() + pause));
        EXPECT_TRUE(std::equal(pass.begin(), pass.end(), at)) << "pass " << k;
        const auto quiet = at + static_cast<std::ptrdiff_t>(pass.size());
        EXPECT_TRUE(std::all_of(quiet, quiet + static_cast<std::ptrdiff_t>(pause), [](int16_t v) { return v == 0; }))
            << "pause " << k;
        if (k < 2 || pause > 0) {
            // The next pass begins right after the pause.
            EXPECT_NE(*(quiet + static_cast<std::ptrdiff_t>(pause)), 0) << "after pause " << k;
        }
    }
}

const RepeatCase kRepeatCases[] = {
    {"noPause", 100, 0},
    {"pauseOfTheLength", 100, 1},
    {"pauseOfTwiceTheLength", 100, 2},
    {"pauseOfTheLengthHeardAtThreeQuarters", 75, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, RepeatedPlay, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SpeedWindow, stopDuringThePauseEndsTheRepeat)
{
    // At the pace of a real device the pause lasts a second: F10 comes well
    // inside it.
    const std::string heard = UseDiskDriver(RealTimeDelay(kRate));
    const std::string wav = dir + "/vowel.wav";
    WriteMonoWav(wav, kRate, pitch_probe::Vowel(kRate, kRate, 140.0));
    const int32_t p = 0, q = kRate / 2;
    LoadWithRange(wav, p, q);
    frame->m_playRepeat->SetValue(true);
    frame->m_repeatPause->SetSelection(2);

    SendCommand(*frame, ID_PLAY);
    const std::vector<int16_t> range = RangeSamples(p, q);
    ASSERT_TRUE(frame->m_loopSound && frame->m_loopSound->IsPlaying());
    // Watched without handling events, so that no slow redraw on a loaded
    // machine lets the pause go by: F10 follows within a millisecond.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!frame->m_loopSound->InPause() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(frame->m_loopSound->InPause());
    ASSERT_EQ(frame->m_loopSound->Passes(), 1u);
    SendCommand(*frame, ID_STOP);
    EXPECT_FALSE(frame->m_loopSound->IsPlaying());
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
    EXPECT_EQ(frame->m_canvasPanelUp->m_markWidth, 0);

    // The device goes on writing silence: long after the pause would have
    // ended, no second pass has come.
    const auto stoppedAt = ReadFileBytes(heard).size();
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(heard).size() > stoppedAt + 2 * 3 * q; }, std::chrono::seconds(60)));
    EXPECT_EQ(frame->m_loopSound->Passes(), 1u);
    CloseDevice();

    const std::vector<int16_t> all = Samples(ReadFileBytes(heard));
    const auto first = std::search(all.begin(), all.end(), range.begin(), range.end());
    ASSERT_NE(first, all.end());
    EXPECT_TRUE(std::all_of(all.begin(), first, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(first + q, all.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(SpeedWindow, theMarkStartsAgainWithEveryPass)
{
    UseDriver("dummy");  // real time: the passes come at the pace of the timer
    const std::string wav = dir + "/vowel.wav";
    WriteMonoWav(wav, 22050, pitch_probe::Vowel(22050, 22050, 140.0));
    LoadWithRange(wav, 0, 2205);  // 100 ms: one tick a pass
    frame->m_playRepeat->SetValue(true);
    frame->m_repeatPause->SetSelection(1);
    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_loopSound && frame->m_loopSound->IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return frame->m_loopSound->Passes() >= 3 && frame->m_markPass >= 3; },
                        std::chrono::seconds(30)));
    EXPECT_TRUE(frame->m_refreshTimer.IsRunning());
    SendCommand(*frame, ID_STOP);
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
    EXPECT_FALSE(frame->m_markWaiting);

    // A memo tour paces its memos itself: they play once, at the speed.
    frame->m_busy = true;
    ChooseSpeed(75);
    ASSERT_TRUE(WaitFor([&] { return !frame->m_playGuard; }));
    frame->PlayMemoRange();
    ASSERT_TRUE(frame->m_loopSound && frame->m_loopSound->IsPlaying());
    EXPECT_FALSE(frame->m_loopSound->Repeating());
    frame->m_busy = false;
    frame->StopSound();
}

TEST_F(SpeedWindow, continuousPlayStreamsTheFileStretched)
{
    const int rate = 16000;
    const std::string heard = UseDiskDriver(UnhurriedDelay(rate));
    const std::string wav = dir + "/short.wav";
    const int total = 2 * rate;
    WriteMonoWav(wav, rate, pitch_probe::Vowel(total, rate, 140.0));
    Load(wav);
    ChooseSpeed(75);

    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    ASSERT_TRUE(frame->m_streamFile);
    EXPECT_TRUE(HasLogLine(*frame, "start cont play"));
    EXPECT_EQ(frame->m_playSpeedCopy, 75);
    EXPECT_EQ(frame->m_refreshTimerStreamPlay.GetInterval(), playback::PagePeriodMs(441000, rate, 75));
    const int32_t q = frame->m_canvasPanelUp->m_playLength;
    EXPECT_EQ(frame->m_markRemaining, int64_t{q} * 100000 / (int64_t{rate} * 75));

    ASSERT_TRUE(WaitFor([&] { return frame->m_streamFile->IsStopped(); }, std::chrono::seconds(120)));
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    EXPECT_FALSE(frame->m_streamFile);
    EXPECT_TRUE(HasLogLine(*frame, "delete sound stream."));
    CloseDevice();

    const std::vector<int16_t> source = pitch_probe::Vowel(total, rate, 140.0);
    const std::vector<int16_t> expected = playback::StretchSamples(source.data(), source.size(), rate, 75);
    const std::vector<int16_t> all = Samples(ReadFileBytes(heard));
    const auto at = std::search(all.begin(), all.end(), expected.begin(), expected.end());
    ASSERT_NE(at, all.end()) << "the stretched stream was not heard whole";
    EXPECT_TRUE(std::all_of(all.begin(), at, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(expected.size()), all.end(),
                            [](int16_t v) { return v == 0; }));
}

TEST_F(SpeedWindow, pagesRestartTheMarkAtTheSpeedOfTheStream)
{
    UseDriver("dummy");
    const std::string wav = dir + "/pages.wav";
    WriteTestWav(wav, 16000, 1, 900000);
    Load(wav);
    ChooseSpeed(50);
    SendCommand(*frame, ID_CONT_PLAY, wxEVT_BUTTON);
    ASSERT_TRUE(frame->m_streamFile);
    const int32_t q = frame->m_canvasPanelUp->m_playLength;
    EXPECT_EQ(frame->m_refreshTimerStreamPlay.GetInterval(), playback::PagePeriodMs(441000, 16000, 50));
    FireTimer(*frame, frame->m_refreshTimerStreamPlay);
    EXPECT_EQ(frame->m_wavePara->m_sectionStart, 441000);
    EXPECT_EQ(frame->m_markRemaining, int64_t{q} * 100000 / (int64_t{16000} * 50));
    frame->StopSound();
}

}  // namespace
