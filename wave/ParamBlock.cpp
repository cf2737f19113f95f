// The analysis parameter block: grammar pieces, key lookup, number parsing
// and the confirm checks.
#include "wave/ParamBlock.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <locale.h>

namespace paramblock {

namespace {

// printf into a std::string with the "C" locale in force for this thread, so
// that "%lf" writes a decimal point whatever LC_NUMERIC the GUI set.
[[gnu::format(printf, 1, 2)]] std::string Printf(const char* format, ...)
{
    // The locale object is made on the first call and kept for the life of the process, so later
    // calls only switch to it. If it could not be created, no switch happens and the text follows
    // the locale already in force.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);

    char small[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    // vsnprintf returns the length without the terminating NUL, so 127 characters still fit in the
    // 128 bytes while 128 characters take the second pass below.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // One extra byte takes the NUL that vsnprintf writes; the resize after the second pass
        // drops it again. A negative n (format error) reaches neither branch and gives an empty
        // string.
        out.resize(static_cast<size_t>(n) + 1);
        // The first vsnprintf has used up args, so the list must be started again before it can be
        // read a second time.
        va_start(args, format);
        std::vsnprintf(out.data(), out.size(), format, args);
        va_end(args);
        out.resize(static_cast<size_t>(n));
    }

    // uselocale affects the whole calling thread, so the earlier locale has to come back before
    // any other code formats numbers.
    if (cLocale)
        uselocale(previous);
    return out;
}

// A fixed ASCII set instead of std::isspace, whose answer depends on the locale and which is
// undefined for negative char values such as UTF-8 bytes.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Narrows the view without copying, so the result still points into the caller's text; a string of
// blanks alone becomes empty.
std::string_view StripTrailing(std::string_view s)
{
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view StripLeading(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// Length of the run of digits at the start of s.
size_t Digits(std::string_view s, size_t from)
{
    // Starting at s.size() is allowed and gives 0, which lets ParseReal call this at the end of
    // its input.
    size_t i = from;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return i - from;
}

}  // namespace

// ---------------------------------------------------------------- writing

double Seconds(int64_t samples, int32_t sampleFreq)
{
    // Only a rate of 0 has no seconds; a negative rate (an absurd header)
    // gives negative seconds, shown with their sign ("-0.000").
    return sampleFreq != 0 ? static_cast<double>(samples) / sampleFreq : 0.0;
}

// Confirm prints 18 decimals of the exactly widened float, so its rounding shows: 0.0005f becomes
// 0.000500000023748726. Show rounds to 10 decimals, so magnitudes below about 5e-11 come out as
// zeros and would be read back as 0.
std::string FormatNoise(float noise, NoiseFormat format)
{
    if (format == NoiseFormat::Confirm)
        return Printf("%20.18Lf", static_cast<long double>(noise));
    return Printf("%12.10lf", static_cast<double>(noise));
}

std::string FormatHead(const ParamValues& v)
{
    std::string s = "    ///// wave file parameter /////     \n";
    s += Printf("[SampleFreq]=%ld ", static_cast<long>(v.sampleFreq));
    s += Printf("[QuantBit]=%ld ", static_cast<long>(v.quantBit));
    s += Printf("[ChannelCount]=%d ", static_cast<int>(v.channelCount));
    s += Printf("[TotalLength]=%ld ", static_cast<long>(v.totalLength));
    // The "[" of "[s]" also ends the value for FindValue, so the unit never becomes part of the
    // number.
    s += Printf("[TotalSec]=%0.03lf[s] ", Seconds(v.totalLength, v.sampleFreq));
    s += "\n     ///// execution parameter /////     \n";
    // The blank after "=" is part of the grammar: ReadSenseMode compares from the second character
    // of the value. The blank and newline at the end are stripped by FindValue.
    s += v.fine ? "[SenseMode(normal or fine)]= fine \n" : "[SenseMode(normal or fine)]= normal \n";
    return s;
}

std::string FormatUpToNoise(const ParamValues& v, NoiseFormat format)
{
    std::string s;
    s += Printf("[SsftSize]=%ld ", static_cast<long>(v.ssftSize));
    s += Printf("[SsftSec]=%0.03lf[s] ", Seconds(v.ssftSize, v.sampleFreq));
    s += Printf("[Interval]=%ld ", static_cast<long>(v.interval));
    s += Printf("[RepeatTimes]=%ld ", static_cast<long>(v.repeatTimes));
    s += "[NoiseParameter]=";
    s += FormatNoise(v.noiseParameter, format);
    // Keeps the noise value apart from the "[ExcutionSize]=" that FormatTail adds on the same
    // line.
    s += ' ';
    return s;
}

std::string FormatTail(const ParamValues& v)
{
    std::string s;
    s += Printf("[ExcutionSize]=%ld ", static_cast<long>(v.executionSize));
    s += Printf("[ExcutionSec]=%0.03lf[s] ", Seconds(v.executionSize, v.sampleFreq));
    // The key spellings here and in the other pieces must stay identical to the kKey constants,
    // because FindValue and FindRange search for them literally. These two values stand in
    // brackets of their own, so FindValue would return an empty text for them; FindRange reads
    // them instead.
    s += Printf("[FreqrRnage]=[%ld,%ld] ", static_cast<long>(v.freqLow), static_cast<long>(v.freqHigh));
    s += Printf("[dBRnage]=[%.1lf,%.1lf] ", v.dBLow, v.dBHigh);
    return s;
}

std::string FormatBlock(const ParamValues& v, NoiseFormat format)
{
    return FormatHead(v) + FormatUpToNoise(v, format) + FormatTail(v);
}

// Sample 22050 at 44100 Hz gives " 22050 - 0.500[s] ".
std::string FormatPositionText(int64_t firstSample, int32_t sampleFreq)
{
    return Printf(" %ld - %0.03lf[s] ", static_cast<long>(firstSample), Seconds(firstSample, sampleFreq));
}

// ---------------------------------------------------------------- reading

bool NoiseInRange(double value) { return std::fabs(value) <= std::numeric_limits<float>::max(); }

std::optional<std::string_view> FindValue(std::string_view text, std::string_view key)
{
    const size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    // Leading blanks stay in the value: the number parsers skip them and ReadSenseMode counts on
    // them. The view points into text and is valid only as long as that buffer.
    std::string_view rest = text.substr(at + key.size());
    const size_t bracket = rest.find('[');
    if (bracket != std::string_view::npos)
        rest = rest.substr(0, bracket);
    return StripTrailing(rest);
}

std::optional<RangeText> FindRange(std::string_view text, std::string_view key)
{
    const size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view range = text.substr(at + key.size());
    const size_t close = range.find(']');
    // Keeps the "]" itself and cuts off what follows, so a comma or bracket of a later key cannot
    // be taken for part of this range.
    if (close != std::string_view::npos)
        range = range.substr(0, close + 1);

    RangeText out;
    const size_t open = range.find('[');
    // A present key with broken delimiters returns a RangeText with empty members, not nullopt;
    // CheckBlock reports both cases as an error of the lower value.
    if (open == std::string_view::npos)
        return out;
    const size_t comma = range.find(',', open + 1);
    if (comma == std::string_view::npos)
        return out;
    out.lower = StripTrailing(range.substr(open + 1, comma - open - 1));
    // The length leaves out the closing "]": for "[0,8000]" the size is 8 and the comma is at 2,
    // so 8 - 1 - 3 = 4 characters, "8000".
    if (close != std::string_view::npos)  // the "]" ends the range text
        out.upper = StripTrailing(range.substr(comma + 1, range.size() - 1 - (comma + 1)));
    return out;
}

std::optional<int32_t> ParseWhole(std::string_view s)
{
    s = StripLeading(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // The empty test is needed because zero digits would equal a size of zero, letting "" or a
    // lone sign through. A second sign, as in "+-5", fails the digit test.
    if (s.empty() || Digits(s, 0) != s.size())
        return std::nullopt;
    uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not. Digit
    // strings too long even for 64 bits have already failed in from_chars.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit)
        return std::nullopt;
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return static_cast<int32_t>(value);
}

std::optional<double> ParseReal(std::string_view s)
{
    s = StripLeading(s);
    // Validate the decimal form first: from_chars would also take "inf",
    // "nan" and others that are not decimal numbers.
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Parsing starts behind the sign because from_chars rejects a leading "+"; the sign is applied
    // to the result at the end.
    const size_t numberStart = i;
    const size_t intDigits = Digits(s, i);
    i += intDigits;
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fracDigits = Digits(s, i);
        i += fracDigits;
    }
    // Accepts "5." and ".5" but not a lone ".".
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const size_t expDigits = Digits(s, i);
        if (expDigits == 0)
            return std::nullopt;
        i += expDigits;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0.0;
    const char* first = s.data() + numberStart;
    const char* last = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Catches what the form check cannot see, such as 1e400, which is well formed but too large
    // for a double.
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

SenseMode ReadSenseMode(std::string_view text)
{
    const auto value = FindValue(text, kKeySenseMode);
    if (!value)
        return SenseMode::Missing;
    // The size test comes first because substr throws when its start lies beyond the end, as with
    // an empty value. Only the beginning of the word is compared, so text after "normal" or "fine"
    // is ignored.
    if (value->size() >= 1 + 6 && value->substr(1, 6) == "normal")
        return SenseMode::Normal;
    if (value->size() >= 1 + 4 && value->substr(1, 4) == "fine")
        return SenseMode::Fine;
    return SenseMode::Invalid;
}

// ---------------------------------------------------------------- confirm

bool IsValidSsftSize(int32_t f)
{
    // f & (f - 1) clears the lowest set bit and is 0 only for a power of two: 1024 & 1023 = 0, but
    // 1000 & 999 = 992. The lower bound also keeps out 0 and negative values.
    return f >= 256 && f <= 32768 && (f & (f - 1)) == 0;
}

namespace {

// A missing key and an unreadable number both become nullopt, so callers report them with the same
// error.
std::optional<int32_t> WholeOf(std::string_view text, std::string_view key)
{
    const auto value = FindValue(text, key);
    return value ? ParseWhole(*value) : std::nullopt;
}

}  // namespace

CheckResult CheckBlock(std::string_view text)
{
    CheckResult r;
    EditableValues& v = r.values;
    // Returns a copy of r as it stands, so the notes and the values accepted before the failing
    // check go along with the error.
    auto fail = [&r](ParamError e) {
        r.error = e;
        return r;
    };

    switch (ReadSenseMode(text)) {
    case SenseMode::Missing:
        r.notes.emplace_back(kMsgNoSenseMode);
        r.notes.emplace_back(kMsgOldVersion);
        // A block without the key is still accepted, as normal mode; only a key with an unknown
        // value is an error.
        v.fine = false;
        break;
    case SenseMode::Normal: v.fine = false; break;
    case SenseMode::Fine: v.fine = true; break;
    case SenseMode::Invalid: return fail(ParamError::Sense);
    }

    const auto f = WholeOf(text, kKeySsftSize);
    if (!f)
        return fail(ParamError::Size1);
    if (!IsValidSsftSize(*f))
        return fail(ParamError::Size2);
    v.ssftSize = *f;

    const auto hop = WholeOf(text, kKeyInterval);
    if (!hop || *hop <= 0)
        return fail(ParamError::Interval);
    v.interval = *hop;

    const auto k = WholeOf(text, kKeyRepeatTimes);
    if (!k || *k <= 0)
        return fail(ParamError::Repeat);
    v.repeatTimes = *k;

    const auto noiseText = FindValue(text, kKeyNoiseParameter);
    const auto noise = noiseText ? ParseReal(*noiseText) : std::nullopt;
    // The range test must precede the cast below, since converting a double beyond the float range
    // is undefined.
    if (!noise || !NoiseInRange(*noise))
        return fail(ParamError::Noise);
    v.noiseParameter = static_cast<float>(*noise);

    const auto freq = FindRange(text, kKeyFreqRange);
    const auto freqLow = freq && freq->lower ? ParseWhole(*freq->lower) : std::nullopt;
    if (!freqLow)
        return fail(ParamError::FreqLow);
    // freq can be dereferenced without a test here because a readable lower value implies that the
    // key was found.
    const auto freqHigh = freq->upper ? ParseWhole(*freq->upper) : std::nullopt;
    if (!freqHigh)
        return fail(ParamError::FreqHigh);
    v.freqLow = *freqLow;
    v.freqHigh = *freqHigh;

    const auto db = FindRange(text, kKeyDbRange);
    const auto dbLow = db && db->lower ? ParseReal(*db->lower) : std::nullopt;
    if (!dbLow)
        return fail(ParamError::DbLow);
    const auto dbHigh = db->upper ? ParseReal(*db->upper) : std::nullopt;
    if (!dbHigh)
        return fail(ParamError::DbHigh);
    // Both limits are stored together once both are readable. Their order is not compared here,
    // nor is that of the frequencies.
    v.dBLow = *dbLow;
    v.dBHigh = *dbHigh;

    return r;
}

std::vector<std::string> ErrorMessages(ParamError error)
{
    switch (error) {
    case ParamError::None: return {};
    case ParamError::Sense: return {"[SenseMode]に誤りがあるようです。パラメータを戻します。"};
    case ParamError::Size1: return {"[Ssftsize]に誤りがあるようです。パラメータを戻します。"};
    case ParamError::Size2:
        // Two list elements, hence two log lines, forming one sentence that lists the sizes
        // IsValidSsftSize accepts; the two must be changed together.
        return {"[Ssftsize]に誤りがあるようです。[Ssftsize]は 256 512 1024 2048 4096 ",
                " 8192 16384 32768 のいずれかにしてください。パラメータを戻します。"};
    case ParamError::Interval: return {"[Interval]に誤りがあるようです。パラメータを戻します。"};
    case ParamError::Repeat: return {"[RepeatTimes]に誤りがあるようです。パラメータを戻します。"};
    case ParamError::Noise: return {"[NoiseParameter]に誤りがあるようです。パラメータを戻します。"};
    case ParamError::FreqLow: return {"[FreqrRnage]の下限値に誤りがあるようです。パラメータを戻します。"};
    case ParamError::FreqHigh: return {"[FreqrRnage]の上限値に誤りがあるようです。パラメータを戻します。"};
    case ParamError::DbLow: return {"[dBRnage]の下限値に誤りがあるようです。パラメータを戻します。"};
    case ParamError::DbHigh: return {"[dBRnage]の上限値に誤りがあるようです。パラメータを戻します。"};
    case ParamError::Range: return {"[FreqrRnage]か[dBRnage]に不整合がありました。パラメータを戻します。"};
    case ParamError::Span: return {"[ExcutionSize]が所定のサイズを超えました。パラメータを戻します。"};
    }
    // Reached only by a value outside the enumerators, since each of them returns in the switch.
    return {};
}

}  // namespace paramblock
