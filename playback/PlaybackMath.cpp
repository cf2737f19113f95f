/*
 * Converts between samples, milliseconds, clock times and slider or overview units, and limits how
 * far a section may move. The functions keep no state: results depend on the arguments alone, and
 * only the mark and the range image are changed in place. A mark from StartMark is handed to
 * AdvanceMark once per tick until that reports it finished. Products that could pass 32 bits are
 * formed in 64 and then brought back into range.
 */
#include "playback/PlaybackMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "wave/CWavPara.h"

namespace playback {

namespace {

// Values outside 32 bits stop at the nearest limit instead of wrapping to the other sign.
int32_t ToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

PlayMark StartMark(int32_t start, int32_t length, int32_t rate, int32_t speed)
{
    if (length <= 0 || rate <= 0 || speed <= 0)
        return {};
    PlayMark mark;
    // Whole milliseconds of length / rate * 100 / speed, in integers so that
    // no rounding of a double can lose a millisecond (and the normal speed
    // gives exactly length * 1000 / rate).
    mark.remaining = ToInt32(int64_t{length} * 100000 / (int64_t{rate} * speed));
    mark.position = start;
    // For 48000 samples at rate 16000 and speed 100, remaining is 3000 and step is 48000 / 31 =
    // 1548. The added 1 also avoids a division by zero for ranges under 100 ms.
    mark.step = length / (mark.remaining / kMarkTickMs + 1);
    return mark;
}

MarkTick AdvanceMark(PlayMark& mark, int32_t rangeEnd)
{
    MarkTick tick;
    mark.position = ToInt32(int64_t{mark.position} + mark.step);
    tick.position = mark.position;
    tick.draw = mark.position < rangeEnd;
    mark.remaining -= kMarkTickMs;
    // A remainder of 250 goes to 150, 50 and -50, so the third tick finishes. The tick took its
    // position before the mark is zeroed.
    if (mark.remaining <= 0) {
        tick.finished = true;
        mark = {};
    }
    return tick;
}

bool LiveSpectrumFits(int32_t position, int32_t rangeEnd, int32_t fftSize)
{
    // With a range end of 5000 and a size of 1024, position 3975 fits and 3976 does not.
    return fftSize > 0 && fftSize <= 4096 && position >= 0 &&
           int64_t{position} < int64_t{rangeEnd} - fftSize;
}

SoundTime SectionStartTime(uint32_t start, uint32_t rate)
{
    if (rate == 0)
        return {};
    SoundTime t = SecondsToTime(start / rate);
    // Start 24100 at rate 16000 gives 1 second and 8100 * 1000 / 16000 = 506 ms, the fraction
    // dropped. The remainder is below rate, so ticks stay under 1000.
    t.ticks = static_cast<uint16_t>(uint64_t{start % rate} * 1000 / rate);
    return t;
}

uint32_t TotalSeconds(const SoundTime& t)
{
    return uint32_t{t.hours} * 3600 + uint32_t{t.minutes} * 60 + t.seconds;
}

SoundTime SecondsToTime(uint64_t seconds)
{
    SoundTime t;
    // Hours are held in 8 bits and stop at 255; minutes and seconds still stay below 60 beyond
    // that.
    const uint64_t hours = std::min<uint64_t>(seconds / 3600, 255);
    t.hours = static_cast<uint8_t>(hours);
    t.minutes = static_cast<uint8_t>((seconds - 3600 * hours) / 60 % 60);
    t.seconds = static_cast<uint8_t>(seconds % 60);
    return t;
}

uint64_t TimeToFrame(const SoundTime& t, uint32_t rate)
{
    // Both terms round down, so a converted start can come back slightly early: 1 s 506 ms at rate
    // 16000 is 16000 + 8096 = 24096, not 24100.
    return uint64_t{TotalSeconds(t)} * rate + uint64_t{t.ticks} * rate / 1000;
}

int32_t PagePeriodMs(int32_t sectionLimit, int32_t rate, int32_t speed)
{
    if (sectionLimit <= 0 || rate <= 0 || speed <= 0)
        return 1;
    const int64_t period = int64_t{sectionLimit} * 100000 / (int64_t{rate} * speed) - 5;
    return static_cast<int32_t>(std::clamp<int64_t>(period, 1, std::numeric_limits<int32_t>::max()));
}

int32_t ClampFrameOffset(int64_t a, int32_t offsetMax)
{
    if (offsetMax <= 0)
        return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(a, 0, offsetMax));
}

std::optional<int32_t> ParseJumpAmount(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus, so a leading plus is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // Comparing ptr with end rejects trailing characters, as in "12a", which from_chars alone
    // would read as 12.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<int32_t> BackJumpAmount(int32_t start, int32_t total, int32_t sectionLimit,
                                      int32_t amount)
{
    if (total < sectionLimit || amount <= 0)
        return std::nullopt;
    // From start 3000 a jump of 5000 becomes 3000. At start 0 the result is 0, not nullopt.
    return std::min(amount, std::max(start, 0));
}

std::optional<int32_t> ForwardJumpAmount(int32_t start, int32_t length, int32_t total,
                                         int32_t sectionLimit, int32_t amount)
{
    if (total < sectionLimit || amount <= 0)
        return std::nullopt;
    int64_t d = amount;
    if (int64_t{start} + length + d >= total)
        d = int64_t{total} - length - start - 1;
    if (d < 0)
        return std::nullopt;
    return static_cast<int32_t>(d);
}

Page PageAmount(int32_t start, int32_t length, int32_t total, int32_t sectionLimit)
{
    Page page;
    if (total < sectionLimit || sectionLimit <= 0)
        return page;
    int64_t d = sectionLimit;
    if (int64_t{start} + length + sectionLimit >= total)
        d = int64_t{total} - length - start - 1;
    // Zero counts as no move here, whereas ForwardJumpAmount returns it as an amount.
    if (d <= 0)
        return page;
    page.moved = true;
    page.amount = static_cast<int32_t>(d);
    // A page cut to 9999 of a limit of 30000 has a shortfall of 20001.
    page.shortfall = page.amount < sectionLimit ? sectionLimit - page.amount : 0;
    return page;
}

int32_t SliderToOffset(int v, double samplesPerUnit, int32_t offsetMax)
{
    const double a = v * samplesPerUnit;
    if (!std::isfinite(a) || offsetMax <= 0)
        return 0;
    // The clamp comes before the cast because converting a double too large for the integer type
    // is undefined.
    return ClampFrameOffset(static_cast<int64_t>(std::clamp(a, -1.0, double(offsetMax))), offsetMax);
}

int OffsetToSlider(int32_t offset, double samplesPerUnit, int sliderUnits)
{
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(samplesPerUnit > 0.0))
        return 0;
    const double v = offset / samplesPerUnit;
    return static_cast<int>(std::clamp(v, 0.0, double(sliderUnits)));
}

Band OverviewBand(int32_t start, int32_t length, int32_t total, int32_t overviewCount)
{
    if (total <= 0 || overviewCount <= 0)
        return {};
    const double x = double(overviewCount) / total;
    Band band;
    band.first = static_cast<int>(start * x);
    // The length is truncated on its own, so the band keeps one width wherever it starts.
    band.end = band.first + static_cast<int>(length * x);
    return band;
}

std::size_t BuildRangeImage(std::vector<uint8_t>& image, const int16_t* samples, int32_t count,
                            int32_t rate)
{
    if (count < 0 || (count > 0 && !samples))
        return 0;
    const std::size_t size = kImageHeaderSize + 2 * std::size_t(count);
    // A reused buffer may be longer than this image, so callers must go by the returned size, not
    // image.size().
    if (image.size() < size)
        image.resize(size);
    const auto header = MakeWavHeader(rate, 16, static_cast<uint32_t>(count));
    std::memcpy(image.data(), header.data(), header.size());
    uint8_t* out = image.data() + kImageHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // Going through uint16_t fixes the byte order on any machine: -2 becomes 0xFFFE and is
        // stored as FE, FF.
        const auto v = static_cast<uint16_t>(samples[i]);
        out[2 * i] = static_cast<uint8_t>(v & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return size;
}

}  // namespace playback
