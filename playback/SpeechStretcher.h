// Playback speed with the pitch kept: the speed grid (0.50 to 1.50 in steps
// of 0.05, held as whole percent) and a time stretcher for speech built on
// Rubber Band's real-time engine.  Toolkit-free.
//
// The stretcher pulls its input from a StretchSource and hands out 16-bit
// frames whose count is exactly round(input frames * 100 / speed): the
// engine's start padding is fed and its start delay dropped, and the tail is
// flushed with silence and cut, so that output frame k stands for input
// frame k * speed / 100 at every speed.  At the normal speed the samples pass
// through unchanged.
//
// The input is fed in blocks whose sizes depend only on the engine and the
// input, never on how much output is asked for at a time, so the same input
// gives the same output bit for bit however it is rendered (by the player's
// worker thread a chunk at a time, or offline in one go).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace playback {

// ------------------------------------------------------------ speed grid

inline constexpr int kNormalSpeed = 100;
inline constexpr int kMinSpeed = 50;
inline constexpr int kMaxSpeed = 150;
inline constexpr int kSpeedStep = 5;
inline constexpr int kSpeedCount = (kMaxSpeed - kMinSpeed) / kSpeedStep + 1;

// A speed on the grid.
bool IsSpeed(int percent);
// The speed at grid index i (0 the slowest), clamped to the grid; and the
// index of a speed (the nearest grid point for one off the grid).
int SpeedAt(int index);
int SpeedIndex(int percent);
// One step slower or faster, stopping at the ends of the grid.
int SlowerSpeed(int percent);
int FasterSpeed(int percent);
// "0.75" for 75.
std::string FormatSpeed(int percent);
// A speed typed as a decimal ("0.75", ".5", "1", "1.50"); nullopt unless it
// lies on the grid.
std::optional<int> ParseSpeed(std::string_view text);

// Frames the stretched output of `frames` input frames has:
// round(frames * 100 / speed).  frames itself for a speed off the grid.
uint64_t StretchedFrames(uint64_t frames, int speed);
// Milliseconds that `ms` of original sound last when played at `speed`.
int64_t StretchedMs(int64_t ms, int speed);

// ------------------------------------------------------------ stretcher

// Where the stretcher's input comes from: planar float samples, full scale
// +-1.0.
class StretchSource {
public:
    virtual ~StretchSource() = default;
    virtual int Channels() const = 0;
    // Up to `frames` frames into planes[0 .. Channels() - 1].  Returns the
    // frames given; sets `ended` once no frame will follow.  Giving fewer than
    // asked without `ended` means the rest is not ready yet.
    virtual std::size_t Read(float* const* planes, std::size_t frames, bool& ended) = 0;
};

// Mono 16-bit samples in memory (not copied: they must outlive the source).
class SamplesSource : public StretchSource {
public:
    SamplesSource(const int16_t* samples, std::size_t count) : m_samples(samples), m_count(count) {}
    // Other samples, read from their start.
    void Reset(const int16_t* samples, std::size_t count)
    {
        m_samples = samples;
        m_count = count;
        m_next = 0;
    }
    int Channels() const override { return 1; }
    std::size_t Read(float* const* planes, std::size_t frames, bool& ended) override;

private:
    const int16_t* m_samples;
    std::size_t m_count;
    std::size_t m_next = 0;
};

class SpeechStretcher {
public:
    // Engine settings for speech: the finer (R3) engine in real-time mode
    // with its standard window (the full frequency resolution that keeps the
    // harmonics of a voice apart; the window's delay is compensated, not
    // avoided), channels processed together (a voice in the middle of a
    // stereo image stays there), and no threads of the engine's own (it runs
    // on the caller's worker thread).
    static int EngineOptions();
    // Largest block handed to the engine at once.
    static constexpr std::size_t kBlock = 1024;

    // source must outlive the stretcher; it is first read by Render, so a
    // stretcher can be made ahead of time for a source whose samples are
    // set later.  Ok() is false when the engine cannot be had (memory) or
    // the arguments are unusable (rate not positive, 0 or more than 8
    // channels, speed off the grid).  Every play
    // takes a new stretcher: the engine's own reset does not bring back the
    // state of a new engine, so its output would differ from what
    // larkspan-cli stretch writes.
    SpeechStretcher(StretchSource& source, int32_t rate, int speed);
    ~SpeechStretcher();
    SpeechStretcher(const SpeechStretcher&) = delete;
    SpeechStretcher& operator=(const SpeechStretcher&) = delete;

    bool Ok() const { return m_ok; }
    int Channels() const { return m_channels; }
    int Speed() const { return m_speed; }

    // Writes up to `frames` interleaved 16-bit frames to out and returns how
    // many.  Fewer than asked only at the end (Finished()) or while the
    // source has nothing ready.  Nothing once Ok() is false.
    std::size_t Render(int16_t* out, std::size_t frames);
    // Every output frame has been handed out.
    bool Finished() const { return m_finished; }
    // Input frames taken from the source so far.
    uint64_t InputFrames() const { return m_inputFrames; }

private:
    bool Step();
    void Retrieve();
    std::size_t HandOut(int16_t* out, std::size_t frames);

    StretchSource& m_source;
    int m_channels = 0;
    int m_speed = kNormalSpeed;
    bool m_ok = false;
    std::unique_ptr<RubberBand::RubberBandStretcher> m_engine;  // null at the normal speed

    std::vector<std::vector<float>> m_stage;    // input block being gathered
    std::vector<float*> m_stagePointers;
    std::size_t m_staged = 0;
    std::vector<std::vector<float>> m_pending;  // output not yet handed out
    std::vector<float*> m_pendingPointers;
    std::size_t m_pendingFirst = 0;
    std::size_t m_pendingCount = 0;
    std::size_t m_delayLeft = 0;  // output frames still to drop at the start

    bool m_inputEnded = false;
    uint64_t m_inputFrames = 0;
    uint64_t m_target = 0;  // output frames in all, once the input has ended
    uint64_t m_emitted = 0;
    uint64_t m_flushed = 0;  // silent frames fed after the input
    bool m_finished = false;
};

// The whole stretch of mono 16-bit samples at `speed`, as the player renders
// it.  Empty when the stretcher cannot be had (or count is 0).
std::vector<int16_t> StretchSamples(const int16_t* samples, std::size_t count, int32_t rate, int speed);

}  // namespace playback
