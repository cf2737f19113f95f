// The parameter block: the confirm checks on arbitrary text, the numbers
// read from it compared with the C library's reading, and the write-back of
// a confirmed block, which must confirm again to the same values and write
// back to the same text.
//
// Input: the block text, then (from the end) the wave-file values the
// rewritten block shows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "wave/ParamBlock.h"

using namespace paramblock;

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view SkipSpace(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// ParseWhole against strtoll: the same text must read as the same number,
// and a text that is not a plain decimal integer within 32 bits not at all.
void CheckWhole(std::string_view value)
{
    const std::optional<int32_t> got = ParseWhole(value);
    std::string_view s = SkipSpace(value);
    std::size_t i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    bool plain = i < s.size();
    for (std::size_t k = i; k < s.size(); ++k)
        plain = plain && IsDigit(s[k]);
    if (!plain) {
        FUZZ_CHECK(!got, "'%.*s' is no whole number", static_cast<int>(value.size()), value.data());
        return;
    }
    const std::string text(s);
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    const bool fits = errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
    FUZZ_CHECK(got.has_value() == fits && (!fits || *got == v), "'%s' read as %s", text.c_str(),
               got ? std::to_string(*got).c_str() : "unreadable");
}

// ParseReal against strtod on the decimal grammar (digits, an optional
// point and exponent); anything else (inf, nan, hexadecimal) is unreadable.
void CheckReal(std::string_view value)
{
    const std::optional<double> got = ParseReal(value);
    std::string_view s = SkipSpace(value);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    bool decimal = digits > 0;
    if (decimal && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++exponent;
        decimal = exponent > 0;
    }
    decimal = decimal && i == s.size();
    if (!decimal) {
        FUZZ_CHECK(!got, "'%.*s' is no decimal number", static_cast<int>(value.size()), value.data());
        return;
    }
    const std::string text(s);
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE && std::fabs(v) < DBL_MIN)
        return;  // below the normal range: either reading is fine
    if (!std::isfinite(v)) {
        FUZZ_CHECK(!got, "'%s' is beyond the double range", text.c_str());
        return;
    }
    FUZZ_CHECK(got && *got == v, "'%s' read as %.17g, the C library reads %.17g", text.c_str(), got ? *got : 0.0,
               v);
}

bool Within(std::string_view text, std::string_view part)
{
    return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

// The block as the confirmation rewrites it (noise with 18 decimals).
std::string WriteBack(const ParamValues& wave, const EditableValues& in)
{
    ParamValues v = wave;
    v.fine = in.fine;
    v.ssftSize = in.ssftSize;
    v.interval = in.interval;
    v.repeatTimes = in.repeatTimes;
    v.noiseParameter = in.noiseParameter;
    v.freqLow = in.freqLow;
    v.freqHigh = in.freqHigh;
    v.dBLow = in.dBLow;
    v.dBHigh = in.dBHigh;
    return FormatHead(v) + FormatUpToNoise(v, NoiseFormat::Confirm) + FormatTail(v);
}

void CheckSameValues(const EditableValues& a, const EditableValues& b, double noiseTolerance, const char* what)
{
    FUZZ_CHECK(a.fine == b.fine && a.ssftSize == b.ssftSize && a.interval == b.interval &&
                   a.repeatTimes == b.repeatTimes && a.freqLow == b.freqLow && a.freqHigh == b.freqHigh,
               "%s: whole values differ", what);
    const double noise = std::fabs(static_cast<double>(a.noiseParameter) - b.noiseParameter);
    FUZZ_CHECK(noise <= noiseTolerance + std::fabs(a.noiseParameter) * 2 * FLT_EPSILON,
               "%s: noise %.20g became %.20g", what, a.noiseParameter, b.noiseParameter);
    for (const auto& [x, y] : {std::pair{a.dBLow, b.dBLow}, std::pair{a.dBHigh, b.dBHigh}})
        FUZZ_CHECK(std::fabs(x - y) <= 0.05 + std::fabs(x) * 1e-15, "%s: level %.17g became %.17g", what, x, y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    ParamValues wave;
    wave.sampleFreq = in.ConsumeIntegral<int32_t>();
    wave.quantBit = in.ConsumeIntegral<int32_t>();
    wave.channelCount = in.ConsumeIntegral<int32_t>();
    wave.totalLength = in.ConsumeIntegral<int32_t>();
    wave.executionSize = in.ConsumeIntegral<int32_t>();
    const std::string block = in.ConsumeRemainingBytesAsString();
    const std::string_view text = block;

    // Every value the checks read, against the C library's reading.
    for (std::string_view key : {kKeySsftSize, kKeyInterval, kKeyRepeatTimes, kKeyNoiseParameter, kKeySenseMode}) {
        const auto value = FindValue(text, key);
        if (!value)
            continue;
        FUZZ_CHECK(Within(text, *value) && value->find('[') == std::string_view::npos &&
                       (value->empty() || !IsSpace(value->back())),
                   "value of a key");
        CheckWhole(*value);
        CheckReal(*value);
    }
    for (std::string_view key : {kKeyFreqRange, kKeyDbRange}) {
        const auto range = FindRange(text, key);
        if (!range)
            continue;
        for (const auto& part : {range->lower, range->upper}) {
            if (!part)
                continue;
            FUZZ_CHECK(Within(text, *part) && (part->empty() || !IsSpace(part->back())), "part of a range");
            CheckWhole(*part);
            CheckReal(*part);
        }
    }

    // The confirm checks.
    const CheckResult check = CheckBlock(text);
    const bool missingSense = ReadSenseMode(text) == SenseMode::Missing;
    FUZZ_CHECK(check.notes.size() == (missingSense ? 2u : 0u), "notes");
    const std::size_t lines = ErrorMessages(check.error).size();
    FUZZ_CHECK(lines == (check.ok() ? 0u : check.error == ParamError::Size2 ? 2u : 1u), "error lines");
    if (!check.ok())
        return 0;
    const EditableValues& v = check.values;
    FUZZ_CHECK(IsValidSsftSize(v.ssftSize) && v.interval > 0 && v.repeatTimes > 0, "accepted sizes");
    FUZZ_CHECK(std::isfinite(v.noiseParameter) && std::isfinite(v.dBLow) && std::isfinite(v.dBHigh),
               "accepted reals");

    // The rewritten block confirms to the same values, and rewriting it
    // once more gives the same text.
    const std::string rewritten = WriteBack(wave, v);
    const CheckResult again = CheckBlock(rewritten);
    FUZZ_CHECK(again.ok() && again.notes.empty(), "the rewritten block does not confirm:\n%s", rewritten.c_str());
    CheckSameValues(v, again.values, 1e-18, "write-back");
    FUZZ_CHECK(WriteBack(wave, again.values) == rewritten, "a second write-back changes the block:\n%s",
               rewritten.c_str());

    // The block as shown after loading (noise with 10 decimals).
    ParamValues shown = wave;
    shown.fine = v.fine;
    shown.ssftSize = v.ssftSize;
    shown.interval = v.interval;
    shown.repeatTimes = v.repeatTimes;
    shown.noiseParameter = v.noiseParameter;
    shown.freqLow = v.freqLow;
    shown.freqHigh = v.freqHigh;
    shown.dBLow = v.dBLow;
    shown.dBHigh = v.dBHigh;
    const CheckResult fromShown = CheckBlock(FormatBlock(shown, NoiseFormat::Show));
    FUZZ_CHECK(fromShown.ok(), "the shown block does not confirm");
    CheckSameValues(v, fromShown.values, 1e-10, "shown block");
    return 0;
}
