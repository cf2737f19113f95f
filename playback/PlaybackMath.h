// Arithmetic of playback and navigation: the play mark, the seek time of a
// section, the page period of continuous play, the clamping of steps, jumps,
// pages and the slider, and the in-memory WAV image of a range play.
// Toolkit-free: the window code calls these and draws the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace playback {

// Recordings below this rate are never played.
inline constexpr int32_t kMinPlayRate = 16000;
// The mark timer fires every 94 ms but counts 100 ms of sound per tick.
inline constexpr int kMarkTimerMs = 94;
inline constexpr int32_t kMarkTickMs = 100;
// A second range-play request within this time of the first is ignored.
inline constexpr int kPlayGuardMs = 200;
// Size of the canonical WAV header in front of the samples of a range image.
inline constexpr int32_t kImageHeaderSize = 44;

inline bool RateAllowsPlay(int32_t rate) { return rate >= kMinPlayRate; }

// The moving play mark: milliseconds left, frame-relative sample where it
// is drawn, samples it moves per tick.
struct PlayMark {
    int32_t remaining = 0;
    int32_t position = 0;
    int32_t step = 0;
};

// The mark over `length` samples starting at `start`: remaining is the
// whole milliseconds the range sounds, length/rate at the normal speed and
// length/rate * 100/speed at a speed in percent; step spreads length over
// remaining/100 + 1 ticks, so the mark moves along the recording's own time
// line and runs as long as the sound.  A zero mark when length, rate or speed
// is not positive.
PlayMark StartMark(int32_t start, int32_t length, int32_t rate, int32_t speed = 100);

// One tick of the mark over a range ending at rangeEnd.
struct MarkTick {
    bool draw = false;      // the new position lies inside the range: draw it
    int32_t position = 0;   // the new position
    bool finished = false;  // the remaining time is used up: remove the mark
};
// A finished mark is reset to zero.
MarkTick AdvanceMark(PlayMark& mark, int32_t rangeEnd);

// Whether the live spectrum of fftSize samples at `position` is shown: the
// slice must end before the end of the range and the size be at most 4096.
bool LiveSpectrumFits(int32_t position, int32_t rangeEnd, int32_t fftSize);

// Time record of the stream wrappers.
struct SoundTime {
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;
    uint16_t ticks = 0;  // milliseconds
};

// Where continuous play of a section starting at sample `start` begins:
// whole seconds split into hours, minutes and seconds, the rest in ms.
SoundTime SectionStartTime(uint32_t start, uint32_t rate);
// Whole seconds of a time record (hours * 3600 + minutes * 60 + seconds).
uint32_t TotalSeconds(const SoundTime& t);
// The record of a number of whole seconds (ticks 0).
SoundTime SecondsToTime(uint64_t seconds);
// Sample frame a time record stands for at `rate`.
uint64_t TimeToFrame(const SoundTime& t, uint32_t rate);

// Period of the page tick: one section of sectionLimit samples in ms as it
// sounds at `speed` percent, minus 5, and never below 1 ms.
int32_t PagePeriodMs(int32_t sectionLimit, int32_t rate, int32_t speed = 100);

// ------------------------------------------------------------ navigation

// a clamped to [0, offsetMax] (0 when offsetMax is negative).
int32_t ClampFrameOffset(int64_t a, int32_t offsetMax);

// A jump amount typed by the user: a base-10 integer, blanks around it
// allowed; nullopt for anything else or a value outside 32 bits.
std::optional<int32_t> ParseJumpAmount(std::string_view text);

// Amount a back jump of `amount` moves a section starting at `start`:
// nullopt when nothing moves at all (recording shorter than the section
// limit, or amount not positive); otherwise amount, at most start.
std::optional<int32_t> BackJumpAmount(int32_t start, int32_t total, int32_t sectionLimit,
                                      int32_t amount);
// Amount a forward jump moves it: as above, and a jump reaching the end of
// the recording stops at the largest start total - length - 1; nullopt when
// that is behind the current start.
std::optional<int32_t> ForwardJumpAmount(int32_t start, int32_t length, int32_t total,
                                         int32_t sectionLimit, int32_t amount);

// One page of continuous play: the section moves by sectionLimit, or to the
// largest start when less is left; shortfall is what it lacks of a whole
// section limit.
struct Page {
    bool moved = false;
    int32_t amount = 0;
    int32_t shortfall = 0;
};
Page PageAmount(int32_t start, int32_t length, int32_t total, int32_t sectionLimit);

// Frame offset of slider value v with u samples per unit, clamped.
int32_t SliderToOffset(int v, double samplesPerUnit, int32_t offsetMax);
// Slider value showing frame offset f (0 when u is not positive).
int OffsetToSlider(int32_t offset, double samplesPerUnit, int sliderUnits);

// The section band on the overview of `overviewCount` positions:
// [int(start * x), int(start * x) + int(length * x)) with x = count / total.
struct Band {
    int first = 0;
    int end = 0;
};
Band OverviewBand(int32_t start, int32_t length, int32_t total, int32_t overviewCount);

// ------------------------------------------------------------ range image

// Writes the canonical 44-byte mono header and `count` samples, little
// endian, to the front of `image`, growing it only when it is too small.
// Returns the bytes written (44 + 2 * count), 0 when count is negative.
std::size_t BuildRangeImage(std::vector<uint8_t>& image, const int16_t* samples, int32_t count,
                            int32_t rate);

}  // namespace playback
