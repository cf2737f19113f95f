/*
 * Holds the arithmetic of the speed grid and a pull-driven time stretcher. Render hands out
 * pending output and, when there is none, calls Step, which gathers one input block, passes it to
 * the engine and collects the result through Retrieve. At the normal speed there is no engine and
 * the block goes straight to the pending buffer. Once the source ends, the exact output length is
 * known: silence pushes out the engine's tail and HandOut cuts it at that length. A stretcher
 * serves one run from start to end and cannot be rewound.
 */
#include "playback/SpeechStretcher.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <rubberband/RubberBandStretcher.h>

namespace playback {

namespace {

constexpr int kMaxChannels = 8;
// Silence fed after the input before an engine that gives no more output
// is taken to be done: far more than any start delay.
constexpr uint64_t kMaxFlush = uint64_t{1} << 20;

// Undoes the division by 32768 in SamplesSource::Read, so a sample comes back unchanged at the
// normal speed. An input of +1.0 scales to 32768, one more than fits, and is clamped to 32767.
int16_t ToSample(float v)
{
    const float scaled = std::nearbyint(v * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

// ------------------------------------------------------------ speed grid

bool IsSpeed(int percent)
{
    return percent >= kMinSpeed && percent <= kMaxSpeed && (percent - kMinSpeed) % kSpeedStep == 0;
}

int SpeedAt(int index) { return kMinSpeed + kSpeedStep * std::clamp(index, 0, kSpeedCount - 1); }

// Adding half a step before the division rounds to the nearest point: 77 gives (27 + 2) / 5 = 5,
// which is 75, and 78 gives 6, which is 80. Clamping first keeps the numerator from going
// negative.
int SpeedIndex(int percent)
{
    const int clamped = std::clamp(percent, kMinSpeed, kMaxSpeed);
    return (clamped - kMinSpeed + kSpeedStep / 2) / kSpeedStep;
}

// A speed off the grid is first moved to its nearest point, so 77 becomes 75 and then 70. At 50
// the index -1 is clamped back to 0 and the speed stays.
int SlowerSpeed(int percent) { return SpeedAt(SpeedIndex(percent) - 1); }

int FasterSpeed(int percent) { return SpeedAt(SpeedIndex(percent) + 1); }

std::string FormatSpeed(int percent)
{
    char text[16];
    // The two-digit remainder keeps its leading zero: 105 becomes "1.05".
    std::snprintf(text, sizeof text, "%d.%02d", percent / 100, percent % 100);
    return text;
}

std::optional<int> ParseSpeed(std::string_view text)
{
    // Whole part, then at most two decimals, read as exact hundredths.
    std::size_t i = 0;
    int whole = 0;
    bool digits = false;
    // The bound on whole keeps long input from overflowing. "1234" stops after 123, and the digit
    // left over makes the final length check refuse it.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && whole < 100) {
        whole = whole * 10 + (text[i++] - '0');
        digits = true;
    }
    int hundredths = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // The scale weighs the decimals: "0.75" adds 7 * 10 and 5 * 1, while ".5" adds 50. At 0
        // the two places are used up and only zeros may follow, so "1.050" passes and "1.055" does
        // not.
        int scale = 10;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            const int digit = text[i++] - '0';
            if (scale == 0) {
                if (digit != 0)  // a third decimal that is not 0 is off the grid
                    return std::nullopt;
                continue;
            }
            hundredths += digit * scale;
            scale /= 10;
            digits = true;
        }
    }
    // A lone "." has no digit and is refused, but "1." is read as 100. Trailing text, spaces
    // included, also fails here.
    if (!digits || i != text.size())
        return std::nullopt;
    const int percent = whole * 100 + hundredths;
    if (!IsSpeed(percent))
        return std::nullopt;
    return percent;
}

// Rounds in integers by computing twice the result, adding 1 and halving. 1001 frames at 75 give
// 200200 / 75 = 2669, then 2670 / 2 = 1335, for an exact value of 1334.67.
uint64_t StretchedFrames(uint64_t frames, int speed)
{
    if (!IsSpeed(speed))
        return frames;
    // frames < 2^64 / 200 for every recording this program can hold.
    return (frames * 200 / static_cast<uint64_t>(speed) + 1) / 2;
}

int64_t StretchedMs(int64_t ms, int speed)
{
    if (!IsSpeed(speed) || ms <= 0)
        return ms;
    // Cuts off rather than rounds: 1000 ms at 150 give 666.
    return ms * 100 / speed;
}

// ------------------------------------------------------------ sources

std::size_t SamplesSource::Read(float* const* planes, std::size_t frames, bool& ended)
{
    const std::size_t n = std::min(frames, m_count - m_next);
    for (std::size_t i = 0; i < n; ++i)
        planes[0][i] = m_samples[m_next + i] / 32768.0f;
    m_next += n;
    // Set together with the last frames, not on a later empty read; a source without samples ends
    // on its first read.
    ended = m_next == m_count;
    return n;
}

// ------------------------------------------------------------ stretcher

int SpeechStretcher::EngineOptions()
{
    using RB = RubberBand::RubberBandStretcher;
    return RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionWindowStandard |
           RB::OptionChannelsTogether | RB::OptionThreadingNever;
}

SpeechStretcher::SpeechStretcher(StretchSource& source, int32_t rate, int speed)
    : m_source(source), m_channels(source.Channels()), m_speed(speed)
{
    // m_ok stays false until the last line of the constructor, so returning early is how a failure
    // is reported.
    if (rate <= 0 || m_channels < 1 || m_channels > kMaxChannels || !IsSpeed(speed))
        return;
    try {
        if (speed != kNormalSpeed) {
            // The time ratio is the inverse of the speed, 2.0 for 50 and about 0.67 for 150; the
            // pitch scale of 1.0 keeps the voice at its height.
            m_engine = std::make_unique<RubberBand::RubberBandStretcher>(
                static_cast<std::size_t>(rate), static_cast<std::size_t>(m_channels), EngineOptions(),
                double(kNormalSpeed) / speed, 1.0);
            m_engine->setMaxProcessSize(kBlock);
        }
        m_stage.assign(m_channels, std::vector<float>(kBlock));
        m_pending.assign(m_channels, std::vector<float>(4 * kBlock));
    } catch (const std::exception&) {
        m_engine.reset();
        return;
    }
    for (auto& plane : m_stage)
        m_stagePointers.push_back(plane.data());
    for (auto& plane : m_pending)
        m_pendingPointers.push_back(plane.data());

    if (m_engine) {
        // Silence in front of the input, whose stretched image is then
        // dropped from the output: the output starts with the first input
        // frame, in time.
        std::size_t pad = m_engine->getPreferredStartPad();
        m_delayLeft = m_engine->getStartDelay();
        for (auto& plane : m_stage)
            std::fill(plane.begin(), plane.end(), 0.0f);
        // The padding is fed in blocks no larger than the size announced to the engine: 2500
        // frames go in as 1024, 1024 and 452.
        while (pad > 0) {
            const std::size_t n = std::min(pad, kBlock);
            m_engine->process(m_stagePointers.data(), n, false);
            pad -= n;
        }
        Retrieve();
    }
    m_ok = true;
}

SpeechStretcher::~SpeechStretcher() = default;

std::size_t SpeechStretcher::Render(int16_t* out, std::size_t frames)
{
    if (!m_ok)
        return 0;
    std::size_t written = 0;
    while (written < frames && !m_finished) {
        // Step runs only when nothing is pending, and its normal-speed branch relies on that when
        // it overwrites the buffer from the start. A Step that yields no output yet just leads to
        // another.
        if (m_pendingCount > 0) {
            written += HandOut(out + written * m_channels, frames - written);
            continue;
        }
        if (!Step())
            break;
    }
    return written;
}

bool SpeechStretcher::Step()
{
    // The lower bound of 1 keeps the loop moving when the engine asks for nothing; the upper one
    // is the size of the stage buffers.
    std::size_t need = kBlock;
    if (m_engine)
        need = std::clamp<std::size_t>(m_engine->getSamplesRequired(), 1, kBlock);

    if (!m_inputEnded) {
        while (m_staged < need) {
            float* at[kMaxChannels];
            for (int c = 0; c < m_channels; ++c)
                at[c] = m_stagePointers[c] + m_staged;
            bool ended = false;
            // The count is capped at what was asked for, so a source reporting too much cannot
            // push m_staged past the block.
            const std::size_t n = std::min(m_source.Read(at, need - m_staged, ended), need - m_staged);
            m_staged += n;
            if (ended) {
                m_inputEnded = true;
                // The block in hand is not yet part of m_inputFrames, so it is added here;
                // otherwise the output would be cut short by its share.
                m_target = StretchedFrames(m_inputFrames + m_staged, m_speed);
                break;
            }
            // m_staged keeps the frames gathered so far, and the next Step goes on filling the
            // same block. Feeding a partial block here would make the output depend on the
            // source's timing.
            if (n == 0)
                return false;  // the rest is not ready yet
        }
        // Counted once per completed block, so a Step that gave up halfway adds nothing twice.
        m_inputFrames += m_staged;
    } else {
        // The input is over: silence flushes what the engine still holds.
        for (auto& plane : m_stage)
            std::fill(plane.begin(), plane.begin() + need, 0.0f);
        m_staged = need;
        m_flushed += need;
    }

    if (!m_engine) {
        // The normal speed: the block itself is the output.
        for (int c = 0; c < m_channels; ++c)
            std::copy_n(m_stagePointers[c], m_staged, m_pendingPointers[c]);
        m_pendingFirst = 0;
        m_pendingCount = m_staged;
    } else if (m_staged > 0) {
        // The final flag stays false even after the input has ended, since the tail is pushed out
        // by the silent blocks instead.
        m_engine->process(m_stagePointers.data(), m_staged, false);
        Retrieve();
    }
    m_staged = 0;
    // An engine that gave nothing for far more silence than its delay
    // holds would otherwise be fed for ever.
    if (m_inputEnded && (m_emitted >= m_target || (m_pendingCount == 0 && m_flushed > kMaxFlush)))
        m_finished = true;
    return true;
}

void SpeechStretcher::Retrieve()
{
    // Everything the engine has, so that what it does next never depends
    // on how fast its output is taken.
    for (;;) {
        const int available = m_engine->available();
        if (available <= 0)
            return;
        const std::size_t end = m_pendingFirst + m_pendingCount;
        const std::size_t want = static_cast<std::size_t>(available);
        // Growing may move the planes, so the pointers are taken again before use. All planes have
        // the same size, which is why checking the first is enough.
        if (m_pending[0].size() < end + want) {
            for (auto& plane : m_pending)
                plane.resize(end + want);
            for (int c = 0; c < m_channels; ++c)
                m_pendingPointers[c] = m_pending[c].data();
        }
        float* at[kMaxChannels];
        for (int c = 0; c < m_channels; ++c)
            at[c] = m_pendingPointers[c] + end;
        std::size_t got = m_engine->retrieve(at, want);
        if (got == 0)
            return;
        // The delay may span several retrievals: with 1500 to drop and 1024 received, all 1024 go
        // and 476 remain for the next round. What is kept moves down to the place where the
        // dropped frames began.
        if (m_delayLeft > 0) {
            // The stretched image of the start padding.
            const std::size_t drop = std::min(m_delayLeft, got);
            for (int c = 0; c < m_channels; ++c)
                std::copy(at[c] + drop, at[c] + got, at[c]);
            m_delayLeft -= drop;
            got -= drop;
        }
        m_pendingCount += got;
    }
}

std::size_t SpeechStretcher::HandOut(int16_t* out, std::size_t frames)
{
    std::size_t n = std::min(frames, m_pendingCount);
    // The subtraction cannot wrap: when the input ends with the target already reached, Step sets
    // m_finished and Render does not come here again.
    if (m_inputEnded)
        n = static_cast<std::size_t>(std::min<uint64_t>(n, m_target - m_emitted));
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < m_channels; ++c)
            out[i * m_channels + c] = ToSample(m_pendingPointers[c][m_pendingFirst + i]);
    m_emitted += n;
    m_pendingFirst += n;
    m_pendingCount -= n;
    // With a target of 1333, 1300 emitted and 200 pending, 33 frames go out and the other 167 are
    // discarded.
    if (m_inputEnded && m_emitted >= m_target) {
        // The rest stands for the silence after the input.
        m_finished = true;
        m_pendingCount = 0;
    }
    // Going back to the front when empty lets Retrieve reuse the buffer; appending behind old
    // frames would make it grow without end.
    if (m_pendingCount == 0)
        m_pendingFirst = 0;
    return n;
}

std::vector<int16_t> StretchSamples(const int16_t* samples, std::size_t count, int32_t rate, int speed)
{
    std::vector<int16_t> out;
    if (count == 0 || !samples)
        return out;
    // The stretcher keeps a reference to the source, so the source is declared first and destroyed
    // last.
    SamplesSource source(samples, count);
    SpeechStretcher stretcher(source, rate, speed);
    if (!stretcher.Ok())
        return out;
    out.resize(StretchedFrames(count, speed));
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t n = stretcher.Render(out.data() + done, out.size() - done);
        if (n == 0)
            break;
        done += n;
    }
    // Normally changes nothing; if the stretcher stopped early, it removes the zeros that were
    // never written over.
    out.resize(done);
    return out;
}

}  // namespace playback
