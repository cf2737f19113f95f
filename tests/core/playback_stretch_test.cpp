// The speech stretcher: the speed grid, exact output lengths, the pitch and
// the time line kept at every speed, output that does not depend on how it
// is rendered, the range renderer with its repeat schedule, and the file
// stream stretched for continuous play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "playback/RangeRender.h"
#include "playback/SpeechStretcher.h"
#include "playback/StreamStretch.h"
#include "tests/pitch_probe.h"
#include "wave/CWavPara.h"

using namespace playback;

namespace {

constexpr int kRate = 44100;

// Reads `count` samples from sample `first` on. An empty result means the recording is too short
// for the request, which a caller can check before measuring anything.
std::vector<int16_t> TalkExcerpt(int32_t first, int32_t count)
{
    std::ifstream in(std::string(LARKSPAN_SOURCE_DIR) + "/samples/talk.wav", std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<int16_t> all = pitch_probe::ReadWavSamples(file, 1);
    // Widening `first` before the addition keeps the sum from overflowing 32 bits.
    if (all.size() < static_cast<std::size_t>(first) + count)
        return {};
    return {all.begin() + first, all.begin() + first + count};
}

// The median pitch of 4096-sample frames across the middle of a steady
// signal (the first and last tenth left out).
double SteadyPitch(const std::vector<int16_t>& x)
{
    std::vector<double> pitches;
    // The frames do not overlap. One second at 44100 runs from 4410 to 39690, which has room for 8
    // of them. Leaving out the ends keeps the onset and the decay from pulling the median.
    for (std::size_t at = x.size() / 10; at + 4096 <= x.size() * 9 / 10; at += 4096)
        pitches.push_back(pitch_probe::FramePitch(x.data() + at, 4096, kRate));
    // Fewer than about 5120 samples leave no whole frame in the middle. The 0 returned then fails
    // any comparison with a real pitch.
    if (pitches.empty())
        return 0;
    // Only the middle element has to be in its sorted place, so a full sort is not needed. With an
    // even count this takes the upper of the two middle values.
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches[pitches.size() / 2];
}

// ------------------------------------------------------------ speed grid

TEST(SpeedGrid, runsFromHalfToOneAndAHalfInFiveHundredths)
{
    // Speeds are whole percents, so (150 - 50) / 5 + 1 = 21 steps, and comparisons need no
    // rounding.
    EXPECT_EQ(kSpeedCount, 21);
    EXPECT_EQ(SpeedAt(0), 50);
    EXPECT_EQ(SpeedAt(10), 100);
    EXPECT_EQ(SpeedAt(20), 150);
    // An index past the end gives the fastest speed. SlowerSpeed and FasterSpeed likewise stay at
    // the ends of the grid and do not wrap.
    EXPECT_EQ(SpeedAt(99), 150);
    EXPECT_EQ(SpeedIndex(75), 5);
    EXPECT_EQ(SlowerSpeed(100), 95);
    EXPECT_EQ(SlowerSpeed(50), 50);
    EXPECT_EQ(FasterSpeed(145), 150);
    EXPECT_EQ(FasterSpeed(150), 150);
    EXPECT_TRUE(IsSpeed(55));
    // 52 lies inside the range but between two steps; 45 and 155 fit the step but lie outside the
    // range.
    EXPECT_FALSE(IsSpeed(52));
    EXPECT_FALSE(IsSpeed(45));
    EXPECT_FALSE(IsSpeed(155));
    EXPECT_EQ(FormatSpeed(75), "0.75");
    EXPECT_EQ(FormatSpeed(100), "1.00");
    EXPECT_EQ(FormatSpeed(150), "1.50");
}

struct SpeedText {
    const char* text;
    int speed;  // 0: rejected
};

class SpeedTextTable : public ::testing::TestWithParam<SpeedText> {};

TEST_P(SpeedTextTable, parsesOnlySpeedsOnTheGrid)
{
    const std::optional<int> speed = ParseSpeed(GetParam().text);
    // Zero can mark a rejected text because it is not a speed on the grid.
    if (GetParam().speed == 0)
        EXPECT_FALSE(speed) << GetParam().text;
    else
        EXPECT_EQ(speed, GetParam().speed) << GetParam().text;
}

// More than two decimals are accepted as long as the value stays on the grid: 1.500 passes and
// 0.751 does not. The other rejected texts cover a missing digit, a sign, a decimal comma,
// trailing and leading characters, and a number too large for an int.
const SpeedText kSpeedTexts[] = {
    {"0.75", 75}, {".5", 50}, {"1", 100}, {"1.50", 150}, {"1.500", 150}, {"0.55", 55},
    {"0.45", 0},  {"1.55", 0}, {"0.76", 0}, {"0.751", 0}, {"", 0},      {".", 0},
    {"-0.75", 0}, {"0,75", 0}, {"1.0x", 0}, {" 1", 0},    {"99999999999", 0},
};
INSTANTIATE_TEST_SUITE_P(Texts, SpeedTextTable, ::testing::ValuesIn(kSpeedTexts));

TEST(StretchedLength, isTheRoundedInverseOfTheSpeed)
{
    // 44100 * 100 / 75 = 58800. Frame counts round to the nearest whole number, so one frame at
    // 150 still gives one frame and not none.
    EXPECT_EQ(StretchedFrames(44100, 75), 58800u);
    EXPECT_EQ(StretchedFrames(3, 75), 4u);   // 4.0
    EXPECT_EQ(StretchedFrames(5, 150), 3u);  // 3.33
    EXPECT_EQ(StretchedFrames(1, 150), 1u);  // 0.67
    EXPECT_EQ(StretchedFrames(7, 100), 7u);
    EXPECT_EQ(StretchedFrames(0, 50), 0u);
    // Milliseconds are cut and not rounded: 1333.3 gives 1333, and 666.7 gives 666 where rounding
    // would give 667.
    EXPECT_EQ(StretchedMs(1000, 75), 1333);
    EXPECT_EQ(StretchedMs(1000, 150), 666);
}

// ------------------------------------------------------------ stretcher

TEST(SpeechStretcherTest, passesSamplesUnchangedAtTheNormalSpeed)
{
    std::vector<int16_t> x(10000);
    // The values jump over the whole 16-bit range with both signs, so any scaling or rounding
    // would show. The subtraction is unsigned and wraps, and the cast brings it back: i = 0 gives
    // -32768.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    EXPECT_EQ(StretchSamples(x.data(), x.size(), kRate, 100), x);
}

TEST(SpeechStretcherTest, refusesWhatItCannotStretch)
{
    const std::vector<int16_t> x(1000, 100);
    SamplesSource source(x.data(), x.size());
    // Ok() reports an unusable speed or rate after construction. StretchSamples has no such flag
    // and returns an empty vector instead.
    EXPECT_FALSE(SpeechStretcher(source, kRate, 52).Ok());
    EXPECT_FALSE(SpeechStretcher(source, 0, 75).Ok());
    EXPECT_TRUE(StretchSamples(x.data(), x.size(), kRate, 40).empty());
    EXPECT_TRUE(StretchSamples(x.data(), 0, kRate, 75).empty());

    // An empty input ends at once.
    SamplesSource empty(x.data(), 0);
    // An empty source is no error: the stretcher is usable, renders nothing and is finished. The
    // source reports its end through Read, so Finished() is asked after a Render.
    SpeechStretcher stretcher(empty, kRate, 75);
    ASSERT_TRUE(stretcher.Ok());
    int16_t out[16];
    EXPECT_EQ(stretcher.Render(out, 16), 0u);
    EXPECT_TRUE(stretcher.Finished());
}

struct SpeedCase {
    const char* name;
    // In percent of the normal speed, so 50 doubles the length.
    int speed;
};

class StretchAtSpeed : public ::testing::TestWithParam<SpeedCase> {};

// Pitch is measured by autocorrelation with parabolic interpolation
// (pitch_probe.h): on the steady vowel the median of its frames, on speech
// the median of the voiced frames.
TEST_P(StretchAtSpeed, keepsThePitchAndTheLength)
{
    const int speed = GetParam().speed;
    const std::vector<int16_t> vowel = pitch_probe::Vowel(kRate, kRate, 140.0);
    const std::vector<int16_t> slowVowel = StretchSamples(vowel.data(), vowel.size(), kRate, speed);
    // The length has to be exact, not near: 44100 samples become 88200, 58800 or 29400 at the
    // three speeds.
    EXPECT_EQ(slowVowel.size(), StretchedFrames(vowel.size(), speed));
    const double before = SteadyPitch(vowel);
    // Checks the probe on the untouched vowel first, so a miss in the next line points at the
    // stretching.
    EXPECT_NEAR(before, 140.0, 0.5);
    // Two percent of 140 is 2.8 Hz. Merely playing the samples at 75 percent would lower the pitch
    // to 105 Hz and fail clearly.
    EXPECT_NEAR(SteadyPitch(slowVowel), before, 0.02 * before);

    const std::vector<int16_t> talk = TalkExcerpt(kRate, 6 * kRate);
    ASSERT_FALSE(talk.empty());
    const std::vector<int16_t> slowTalk = StretchSamples(talk.data(), talk.size(), kRate, speed);
    EXPECT_EQ(slowTalk.size(), StretchedFrames(talk.size(), speed));
    const pitch_probe::VoicedPitch original = pitch_probe::MedianVoicedPitch(talk, kRate);
    const pitch_probe::VoicedPitch heard = pitch_probe::MedianVoicedPitch(slowTalk, kRate);
    // A median of very few voiced frames would say little. The limit for the stretched speech is
    // lower because at 150 only two thirds of the samples remain, and so about two thirds of the
    // frames.
    ASSERT_GE(original.frames, 50u);
    ASSERT_GE(heard.frames, 30u);
    EXPECT_NEAR(heard.median, original.median, 0.02 * original.median);
}

// Output frame k stands for input frame k * speed / 100: a vowel that
// begins after half a second of silence begins after 0.5 * 100 / speed
// seconds, within 10 ms.
TEST_P(StretchAtSpeed, keepsTheTimeLine)
{
    const int speed = GetParam().speed;
    std::vector<int16_t> x(kRate / 2, 0);
    const std::vector<int16_t> vowel = pitch_probe::Vowel(kRate / 2, kRate, 140.0);
    x.insert(x.end(), vowel.begin(), vowel.end());
    const std::vector<int16_t> out = StretchSamples(x.data(), x.size(), kRate, speed);
    // The threshold passes over the silence and faint output before the onset. std::abs works on
    // the promoted int, so -32768 is handled as well.
    const auto loud = std::find_if(out.begin(), out.end(), [](int16_t v) { return std::abs(v) > 2000; });
    ASSERT_NE(loud, out.end());
    const double onset = double(loud - out.begin()) / kRate;
    // The expected onsets are 1.0, 0.667 and 0.333 seconds at 50, 75 and 150.
    EXPECT_NEAR(onset, 0.5 * 100 / speed, 0.010);
}

const SpeedCase kSpeeds[] = {{"half", 50}, {"threeQuarters", 75}, {"oneAndAHalf", 150}};
INSTANTIATE_TEST_SUITE_P(Speeds, StretchAtSpeed, ::testing::ValuesIn(kSpeeds),
                         [](const auto& info) { return info.param.name; });

// Gives its samples a few at a time and now and then nothing, as a reader
// that is behind does.
class DribbleSource : public StretchSource {
public:
    // Only a reference is kept, so the vector must outlive the source.
    explicit DribbleSource(const std::vector<int16_t>& x) : m_x(x) {}
    int Channels() const override { return 1; }
    std::size_t Read(float* const* planes, std::size_t frames, bool& ended) override
    {
        // `ended` is set on every path. Returning 0 with it false means that nothing is there yet,
        // and the caller has to ask again.
        ended = false;
        if (++m_calls % 3 == 0)
            return 0;
        // At most 173 frames are given, however many are asked for, so the input pieces do not
        // line up with the 37 frames rendered at a time.
        const std::size_t n = std::min({frames, m_x.size() - m_next, std::size_t{173}});
        // Maps 16-bit samples to the range from -1 up to just below 1, as -32768 / 32768 is -1.
        for (std::size_t i = 0; i < n; ++i)
            planes[0][i] = m_x[m_next + i] / 32768.0f;
        m_next += n;
        // The end is reported together with the last samples, not by an extra empty call.
        ended = m_next == m_x.size();
        return n;
    }

private:
    const std::vector<int16_t>& m_x;
    std::size_t m_next = 0;
    int m_calls = 0;
};

TEST(SpeechStretcherTest, givesTheSameOutputHoweverItIsRendered)
{
    const std::vector<int16_t> talk = TalkExcerpt(3 * kRate, kRate);
    ASSERT_FALSE(talk.empty());
    // The result of one call over all the samples is the reference. The pieces must match it
    // sample by sample, so nothing in the output may depend on where a read or a render happens to
    // stop.
    const std::vector<int16_t> whole = StretchSamples(talk.data(), talk.size(), kRate, 75);
    DribbleSource source(talk);
    SpeechStretcher stretcher(source, kRate, 75);
    std::vector<int16_t> pieces;
    int16_t chunk[37];
    // Render may give nothing while the source is behind, so an empty piece does not end the loop.
    // The count bounds it: the 58800 output frames need about 1590 full pieces, far fewer than the
    // limit.
    for (int tries = 0; !stretcher.Finished() && tries < 1000000; ++tries) {
        const std::size_t n = stretcher.Render(chunk, 37);
        pieces.insert(pieces.end(), chunk, chunk + n);
    }
    EXPECT_TRUE(stretcher.Finished());
    // Every input frame has been taken, so the last samples were not left behind.
    EXPECT_EQ(stretcher.InputFrames(), talk.size());
    EXPECT_EQ(pieces, whole);
}

// ------------------------------------------------------------ range render

bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(RangeRenderTest, makesReadyWhatTheStretcherGives)
{
    const std::vector<int16_t> talk = TalkExcerpt(2 * kRate, kRate);
    ASSERT_FALSE(talk.empty());
    RangeRender render;
    ASSERT_TRUE(render.Start(talk.data(), static_cast<int32_t>(talk.size()), kRate, 75));
    // The total is known as soon as Start returns, while Ready() grows as the samples are made.
    EXPECT_EQ(render.Total(), StretchedFrames(talk.size(), 75));
    // The samples are compared only once Ready() has reached the total; before that the tail of
    // Data() is not there yet.
    ASSERT_TRUE(WaitUntil([&] { return render.Ready() == render.Total(); }));
    EXPECT_FALSE(render.Stalled());
    EXPECT_EQ(std::vector<int16_t>(render.Data(), render.Data() + render.Total()),
              StretchSamples(talk.data(), talk.size(), kRate, 75));

    // A new range ends the old one at once; the normal speed is ready at once.
    ASSERT_TRUE(render.Start(talk.data(), static_cast<int32_t>(talk.size()), kRate, 50));
    ASSERT_TRUE(render.Start(talk.data(), 1000, kRate, 100));
    // No waiting here: the normal speed has nothing to compute, and the count must belong to the
    // new range and not to the one just replaced.
    EXPECT_EQ(render.Ready(), 1000u);
    EXPECT_EQ(std::vector<int16_t>(render.Data(), render.Data() + 1000),
              std::vector<int16_t>(talk.begin(), talk.begin() + 1000));
    EXPECT_FALSE(render.Start(talk.data(), 1000, kRate, 52));
    // A refused start leaves no range at all, not the 1000 frames of the one before.
    EXPECT_EQ(render.Total(), 0u);

    // After ranges at other speeds (one stopped half-way), the same output
    // as the stretcher gives alone.
    ASSERT_TRUE(render.Start(talk.data() + 500, 20000, kRate, 75));
    ASSERT_TRUE(WaitUntil([&] { return render.Ready() == render.Total(); }));
    EXPECT_EQ(std::vector<int16_t>(render.Data(), render.Data() + render.Total()),
              StretchSamples(talk.data() + 500, 20000, kRate, 75));
}

struct LoopCase {
    const char* name;
    bool repeat;
    // Handed to RepeatPauseFrames together with the range length, which turns it into a number of
    // silent frames.
    int pauseChoice;
};

class RangeLoopTable : public ::testing::TestWithParam<LoopCase> {};

// The callback's schedule, taken in uneven pieces: the range, then (when
// repeating) the pause in silence and the range again, pass after pass.
TEST_P(RangeLoopTable, playsPassesAndPauses)
{
    const LoopCase& c = GetParam();
    std::vector<int16_t> x(5000);
    // The values run from 1 to 1000 and are never 0, so a zero in the output can only be pause.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>(1 + i % 1000);
    RangeRender render;
    // At the normal speed all frames are ready at once, so the test sees the schedule alone,
    // without waits for rendering.
    ASSERT_TRUE(render.Start(x.data(), static_cast<int32_t>(x.size()), kRate, 100));
    RangeLoop loop;
    const uint64_t pause = RepeatPauseFrames(x.size(), c.pauseChoice);
    loop.Reset(&render, c.repeat, pause);

    std::vector<int16_t> heard;
    // 777 divides neither 5000 nor its multiples used here, so single fills run across the border
    // between range and pause.
    int16_t piece[777];
    bool sawPause = false;
    while (heard.size() < 3 * (x.size() + pause) && !loop.Done()) {
        const std::size_t n = loop.Fill(piece, 777);
        heard.insert(heard.end(), piece, piece + n);
        // Asked after each fill. A pause as long as the range spans several fills, so it cannot
        // slip by unseen.
        sawPause = sawPause || loop.InPause();
        // A short fill means the loop has nothing more to give. Without repeat, six full pieces
        // cover 4662 frames and the seventh brings the last 338.
        if (n < 777)
            break;
    }
    if (!c.repeat) {
        EXPECT_EQ(heard, x);
        EXPECT_TRUE(loop.Done());
        EXPECT_EQ(loop.Passes(), 1u);
        int16_t more[4];
        // Once the loop is done, further calls give nothing and do not begin a new pass.
        EXPECT_EQ(loop.Fill(more, 4), 0u);
        return;
    }
    // One pass with its pause. The expected pass count rounds up: without a pause, 20 fills give
    // 15540 frames, so three passes of 5000 are complete and a fourth has begun.
    const std::size_t period = x.size() + pause;
    ASSERT_GE(heard.size(), 3 * period);
    // A pass has begun once its first frame is out.
    EXPECT_EQ(loop.Passes(), (heard.size() + period - 1) / period);
    EXPECT_EQ(sawPause, pause > 0);
    EXPECT_FALSE(loop.Done());
    for (int pass = 0; pass < 3; ++pass) {
        // With no pause the silent stretch is empty, and all_of is true for an empty range, so the
        // same checks serve every repeating row.
        const auto at = heard.begin() + static_cast<std::ptrdiff_t>(pass * (x.size() + pause));
        EXPECT_TRUE(std::equal(x.begin(), x.end(), at)) << "pass " << pass;
        EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(x.size()),
                                at + static_cast<std::ptrdiff_t>(x.size() + pause), [](int16_t v) { return v == 0; }))
            << "pause " << pass;
    }
}

const LoopCase kLoops[] = {
    {"once", false, 0},
    {"againAtOnce", true, 0},
    {"againAfterTheLength", true, 1},
    {"againAfterTwiceTheLength", true, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, RangeLoopTable, ::testing::ValuesIn(kLoops),
                         [](const auto& info) { return info.param.name; });

TEST(RangeLoopTest, waitsForTheFirstFramesOfAStretch)
{
    // Nothing rendered yet: silence, and no pass begun.
    RangeRender render;
    RangeLoop loop;
    loop.Reset(&render, false, 0);
    int16_t out[64];
    EXPECT_EQ(loop.Fill(out, 64), 0u);
    EXPECT_TRUE(loop.Done());  // an empty range

    const std::vector<int16_t> talk = TalkExcerpt(kRate, kRate);
    ASSERT_TRUE(render.Start(talk.data(), static_cast<int32_t>(talk.size()), kRate, 75));
    // The loop was done with the empty range, so it has to be reset after the new Start before it
    // plays again.
    loop.Reset(&render, false, 0);
    std::vector<int16_t> heard;
    // Whenever the callback comes, what it hands out is the stretch without
    // a gap or a lost frame.
    while (!loop.Done()) {
        // The count covers frames of the stretch only. While the renderer is behind, it can be
        // short or zero, and nothing is added to what was heard.
        const std::size_t n = loop.Fill(out, 64);
        heard.insert(heard.end(), out, out + n);
    }
    EXPECT_EQ(heard, StretchSamples(talk.data(), talk.size(), kRate, 75));
}

// ------------------------------------------------------------ file stream

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The stream is closed when the function returns, so the file is complete before anyone opens it.
std::string WriteMonoWav(const std::string& path, const std::vector<int16_t>& x)
{
    std::ofstream out(path, std::ios::binary);
    // The last argument counts samples, not bytes; for mono that is the number of frames.
    const auto header = MakeWavHeader(kRate, 16, static_cast<uint32_t>(x.size()));
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    for (int16_t v : x) {
        // Writing the low byte first by hand gives a little endian file whatever the byte order of
        // the machine.
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>((v >> 8) & 0xff));
    }
    return path;
}

// Returns what has come when the time runs out, so a stalled stream shows as a short result. The
// 3000-byte buffer holds whole frames of both 2 and 4 bytes.
std::vector<uint8_t> PullAll(StreamStretch& stream)
{
    std::vector<uint8_t> out;
    uint8_t buffer[3000];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stream.Drained() && std::chrono::steady_clock::now() < end) {
        const std::size_t n = stream.Pull(buffer, sizeof buffer);
        out.insert(out.end(), buffer, buffer + n);
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

TEST(StreamStretchTest, streamsTheFileFromTheOffsetAsTheStretcherGivesIt)
{
    const auto dir = std::filesystem::temp_directory_path() / "larkspan_stream_stretch";
    std::filesystem::create_directories(dir);
    const std::vector<int16_t> talk = TalkExcerpt(0, 3 * kRate);
    const std::string path = WriteMonoWav((dir / "talk.wav").string(), talk);
    // Declared before the stream, which holds the raw pointer. Locals are destroyed in reverse
    // order, so the stream goes before the file is closed.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(file);
    const auto format = ParseWave(FileReader(file.get()), *FileSize(file.get()));
    ASSERT_TRUE(format);

    // A small ring: the worker waits for room again and again.
    StreamStretch stream(file.get(), *format, 75, 1 << 16);
    ASSERT_TRUE(stream.Ok());
    EXPECT_EQ(stream.OutputFormat().bitsPerSample, 16);
    const int32_t first = kRate / 2;
    // The offset counts bytes of the source data: 22050 mono frames of 2 bytes are 44100.
    stream.Start(2 * static_cast<uint64_t>(first));
    const std::vector<uint8_t> bytes = PullAll(stream);
    ASSERT_TRUE(stream.Drained());
    // The reference begins at the same frame, so the stream must start afresh there and carry over
    // nothing from the samples before.
    const std::vector<int16_t> expected =
        StretchSamples(talk.data() + first, talk.size() - first, kRate, 75);
    // This must stop the test on a mismatch, because the memcpy below relies on the two sizes
    // being equal.
    ASSERT_EQ(bytes.size(), 2 * expected.size());
    std::vector<int16_t> heard(expected.size());
    std::memcpy(heard.data(), bytes.data(), bytes.size());
    EXPECT_EQ(heard, expected);
    // Counted in source frames from the start of the file, not from the offset or in stretched
    // frames: 3 * 44100 = 132300.
    EXPECT_EQ(stream.SourceFrame(), talk.size());

    // Halted in the middle and started again: from the new offset.
    stream.Start(0);
    // Halting straight after a start catches the worker early. Nothing of that first run may show
    // up after the next start: the last 1000 frames give 1333, so exactly 2666 bytes.
    stream.Halt();
    stream.Start(2 * (talk.size() - 1000));
    EXPECT_EQ(PullAll(stream).size(), 2 * StretchedFrames(1000, 75));
    std::filesystem::remove_all(dir);
}

TEST(StreamStretchTest, readsEightBitStereoAndRefusesOtherLayouts)
{
    const auto dir = std::filesystem::temp_directory_path() / "larkspan_stream_stretch8";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "u8.wav").string();
    const std::vector<int16_t> vowel = pitch_probe::Vowel(kRate / 2, kRate, 140.0);
    {
        std::vector<uint8_t> data;
        for (int16_t v : vowel) {
            // Brings 16-bit samples to unsigned 8-bit ones, where silence is 128: -32768 becomes
            // 0, 0 becomes 128 and 32767 becomes 255.
            const auto u = static_cast<uint8_t>((v >> 8) + 128);
            data.push_back(u);
            data.push_back(u);
        }
        // The inner block closes this stream at its end, so all bytes are in the file before it is
        // opened for reading.
        std::ofstream out(path, std::ios::binary);
        auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
        auto put16 = [&](uint16_t v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
        out.write("RIFF", 4); put32(36 + static_cast<uint32_t>(data.size())); out.write("WAVEfmt ", 8);
        put32(16); put16(1); put16(2); put32(kRate); put32(2 * kRate); put16(2); put16(8);
        out.write("data", 4); put32(static_cast<uint32_t>(data.size()));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    const auto format = ParseWave(FileReader(file.get()), *FileSize(file.get()));
    ASSERT_TRUE(format);
    ASSERT_TRUE(CanStretch(*format));
    StreamStretch stream(file.get(), *format, 150);
    ASSERT_TRUE(stream.Ok());
    EXPECT_EQ(stream.OutputFormat().channels, 2);
    stream.Start(0);
    const std::vector<uint8_t> bytes = PullAll(stream);
    // An output frame has two channels of 2 bytes, although an input frame has only 2 bytes in
    // all. 22050 frames at 150 become 14700, so 58800 bytes.
    ASSERT_EQ(bytes.size(), 4 * StretchedFrames(vowel.size(), 150));
    std::vector<int16_t> left;
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        // The shift binds tighter than the or, and the cast turns the 16 bits back into a signed
        // sample.
        left.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
        EXPECT_EQ(bytes[at], bytes[at + 2]);  // the two equal channels stay equal
        EXPECT_EQ(bytes[at + 1], bytes[at + 3]);
    }
    // The same two percent as for the 16-bit vowel: 8-bit input may add noise but must not move
    // the pitch.
    EXPECT_NEAR(SteadyPitch(left), 140.0, 2.8);

    // The stretcher itself takes 8- and 16-bit samples only; a 24-bit file
    // reaches it converted to 16 bits by its streaming source.
    PcmFormat other = *format;
    // Only the description is changed, and the file still holds 8-bit data. This stream is set up
    // and asked for its format but never started.
    other.bitsPerSample = 24;
    EXPECT_FALSE(CanStretch(other));
    StreamStretch converted(file.get(), other, 75);
    EXPECT_TRUE(converted.Ok());
    EXPECT_EQ(converted.OutputFormat().bitsPerSample, 16);
    EXPECT_FALSE(StreamStretch(file.get(), *format, 52).Ok());
    std::filesystem::remove_all(dir);
}

}  // namespace
