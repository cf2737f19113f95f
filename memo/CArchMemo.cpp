#include "memo/CArchMemo.h"

#include <charconv>
#include <cmath>
#include <limits>

int CArchMemo::GetPriority() const
{
    // Leading white space and a sign, as strtol takes them; then the digits
    // must reach the end of the text.
    std::size_t i = 0;
    while (i < m_priority.size() && (m_priority[i] == ' ' || (m_priority[i] >= '\t' && m_priority[i] <= '\r')))
        ++i;
    if (i < m_priority.size() && m_priority[i] == '+')
        ++i;
    const char* first = m_priority.data() + i;
    const char* last = m_priority.data() + m_priority.size();
    if (first == last)
        return 0;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
        return 0;
    return value == 1 || value == 2 ? static_cast<int>(value) : 0;
}

void CArchMemo::SetPriority(int p)
{
    if (p >= 0 && p <= 2)
        m_priority = std::to_string(p);
}

namespace memo {

namespace {
// Far below a pixel, far above the float error of x / W for any canvas.
constexpr double kPixelTolerance = 0.005;
}  // namespace

int32_t FreqAtRatio(int32_t freqLow, int32_t freqHigh, float yRatio)
{
    const double f = freqLow + (static_cast<double>(freqHigh) - freqLow) * (1.0 - static_cast<double>(yRatio));
    if (std::isnan(f))
        return 0;
    if (f >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (f <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

float RatioAtFreq(int32_t freqLow, int32_t freqHigh, int32_t freq)
{
    const double span = static_cast<double>(freqHigh) - freqLow;
    if (span == 0.0)
        return 0.0f;
    return static_cast<float>((static_cast<double>(freqHigh) - freq) / span);
}

float Ratio(int v, int size)
{
    return size > 0 ? static_cast<float>(v) / static_cast<float>(size) : 0.0f;
}

int PixelAt(float ratio, int size)
{
    double v = static_cast<double>(size) * static_cast<double>(ratio);
    if (std::isnan(v))
        return 0;
    // A ratio taken from a pixel (x / W) gives that pixel back: the float
    // and the six decimals of the memo file may leave the product a hair
    // below it, and truncating would then move the shape by one pixel at
    // every save and redraw.
    const double nearest = std::round(v);
    if (std::abs(v - nearest) < kPixelTolerance)
        v = nearest;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int OverviewHeight(int hsub, int32_t id)
{
    const auto wrap = static_cast<int64_t>(hsub * 0.9);
    if (wrap < 1 || id < 0 || hsub < 0)
        return 0;
    const auto step = static_cast<int64_t>(static_cast<double>(hsub) * id * 0.25);
    return static_cast<int>(step % wrap);
}

}  // namespace memo
