// The analysis parameter block as pure text functions: writing the
// block in the grammar's pieces, reading keys and numbers back, and the
// confirm checks with their messages.  Toolkit-free; the GUI appends the
// pieces to m_text and logs the messages.
//
// Numbers are written and read in the "C" locale whatever the process locale
// is (GTK may set LC_NUMERIC to one with a decimal comma).
// Messages are UTF-8 (the encoding of this source file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paramblock {

// Keys as they appear in the text.
inline constexpr std::string_view kKeySampleFreq = "[SampleFreq]=";
inline constexpr std::string_view kKeyQuantBit = "[QuantBit]=";
inline constexpr std::string_view kKeyChannelCount = "[ChannelCount]=";
inline constexpr std::string_view kKeyTotalLength = "[TotalLength]=";
inline constexpr std::string_view kKeyTotalSec = "[TotalSec]=";
inline constexpr std::string_view kKeySenseMode = "[SenseMode(normal or fine)]=";
inline constexpr std::string_view kKeySsftSize = "[SsftSize]=";
inline constexpr std::string_view kKeySsftSec = "[SsftSec]=";
inline constexpr std::string_view kKeyInterval = "[Interval]=";
inline constexpr std::string_view kKeyRepeatTimes = "[RepeatTimes]=";
inline constexpr std::string_view kKeyNoiseParameter = "[NoiseParameter]=";
inline constexpr std::string_view kKeyExcutionSize = "[ExcutionSize]=";
inline constexpr std::string_view kKeyExcutionSec = "[ExcutionSec]=";
inline constexpr std::string_view kKeyFreqRange = "[FreqrRnage]=";
inline constexpr std::string_view kKeyDbRange = "[dBRnage]=";

// Log lines of the show and confirm flows.
inline constexpr std::string_view kMsgShowing = "パラメータを表示します。";
inline constexpr std::string_view kMsgConfirming = "パラメータを確認します。";
inline constexpr std::string_view kMsgConfirmed = "パラメータを確認しました。";
inline constexpr std::string_view kMsgNoSenseMode = "not exist [SenseMode(normal or fine)].";
inline constexpr std::string_view kMsgOldVersion = "it seems old version parameter list. normal sense mode asume";

// ---------------------------------------------------------------- writing

// The values the block shows.  Seconds are derived: x / sampleFreq (0.0 when
// sampleFreq is 0).
struct ParamValues {
    int32_t sampleFreq = 0;     // [SampleFreq]
    int32_t quantBit = 0;       // [QuantBit]
    int32_t channelCount = 0;   // [ChannelCount]
    int32_t totalLength = 0;    // [TotalLength]
    bool fine = false;          // sense mode: false normal, true fine
    int32_t ssftSize = 0;       // F, [SsftSize]
    int32_t interval = 0;       // hop, [Interval]
    int32_t repeatTimes = 0;    // K, [RepeatTimes]
    float noiseParameter = 0.0f;
    int32_t executionSize = 0;  // E = F + hop * (K - 1), [ExcutionSize]
    int32_t freqLow = 0;        // [FreqrRnage]
    int32_t freqHigh = 0;
    double dBLow = 0.0;         // [dBRnage]
    double dBHigh = 0.0;
};

// How "[NoiseParameter]=" is written: "%12.10lf" by ShowLoadedParameters and
// ShowParameters, "%20.18Lf" of the single-precision value widened to long
// double by the confirm rewrite.
enum class NoiseFormat { Show, Confirm };

// samples / sampleFreq as a double, 0.0 when sampleFreq is 0.
double Seconds(int64_t samples, int32_t sampleFreq);

// The noise value alone, e.g. "0.0005000000" or "0.000500000023748726".
std::string FormatNoise(float noise, NoiseFormat format);

// Grammar pieces 1-4: the wave-file header line, the wave-file values line,
// the execution header line and the sense-mode line (each ending in "\n").
std::string FormatHead(const ParamValues& v);
// Piece 5 from "[SsftSize]=" up to and including the noise value and its
// blank: "[SsftSize]=.. [SsftSec]=.. [Interval]=.. [RepeatTimes]=..
// [NoiseParameter]=.. ".
std::string FormatUpToNoise(const ParamValues& v, NoiseFormat format);
// Piece 5 from "[ExcutionSize]=" to the end: "[ExcutionSize]=..
// [ExcutionSec]=.. [FreqrRnage]=[lo,hi] [dBRnage]=[lo,hi] ".
std::string FormatTail(const ParamValues& v);
// The whole block: FormatHead + FormatUpToNoise + FormatTail.
std::string FormatBlock(const ParamValues& v, NoiseFormat format = NoiseFormat::Show);

// The position text " %ld - %0.03lf[s] " of the frame's first sample
// (m_sectionStart + m_frameOffset) and its time in seconds.  m_postext gets
// this text followed by one more blank; the "need re-calculation memory "
// log line uses it as it is.
std::string FormatPositionText(int64_t firstSample, int32_t sampleFreq);

// ---------------------------------------------------------------- reading

// The value of `key`: from the end of its first occurrence (case-sensitive)
// to the next "[" or the end of the text, trailing white space stripped.
// nullopt when the key is missing.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view key);

// A range key's two values.  The range text runs from the end of the key up
// to and including the first "]" (to the end of the text when there is none);
// the lower value lies between its first "[" and the following ",", the upper
// between that "," and the "]", each stripped of trailing white space.  A
// value whose delimiters are missing is nullopt.
struct RangeText {
    std::optional<std::string_view> lower;
    std::optional<std::string_view> upper;
};
// nullopt when the key is missing.
std::optional<RangeText> FindRange(std::string_view text, std::string_view key);

// A complete decimal integer: optional leading white space, optional sign,
// at least one digit and nothing after.  A value outside 32 bits is
// unreadable (nullopt).
std::optional<int32_t> ParseWhole(std::string_view s);
// A complete decimal number: optional leading white space, optional sign,
// digits with an optional decimal point (at least one digit in all), and an
// optional exponent "e"/"E" [sign] digits.  "nan", "inf", hexadecimal and
// values beyond the double range are unreadable (nullopt).
std::optional<double> ParseReal(std::string_view s);

// A noise parameter value can be kept in single precision: its magnitude is
// at most the largest float (beyond it the value would become infinite).
bool NoiseInRange(double value);

// The sense-mode rule: the value must have "normal" (normal) or else "fine"
// (fine) beginning at its second character; " normal" and " fine" are what
// the program writes.
enum class SenseMode { Normal, Fine, Missing, Invalid };
SenseMode ReadSenseMode(std::string_view text);

// ---------------------------------------------------------------- confirm

// Errors of the confirmation, in the order the checks run.  Range (display
// range rejected by SetDisplayRange) and Span (FitSliceCount too short) are
// raised by the caller's later steps; their messages are here too.
enum class ParamError {
    None,
    Sense,      // E-Sense
    Size1,      // E-Size1: [SsftSize] unreadable or missing
    Size2,      // E-Size2: not 256, 512, ..., 32768
    Interval,   // E-Interval: unreadable, missing or not positive
    Repeat,     // E-Repeat: unreadable, missing or not positive
    Noise,      // E-Noise: unreadable or missing (or beyond float range)
    FreqLow,    // E-FreqLow
    FreqHigh,   // E-FreqHigh
    DbLow,      // E-dBLow
    DbHigh,     // E-dBHigh
    Range,      // E-Range
    Span,       // E-Span
};

// The editable values read from a block.
struct EditableValues {
    bool fine = false;
    int32_t ssftSize = 0;
    int32_t interval = 0;
    int32_t repeatTimes = 0;
    float noiseParameter = 0.0f;  // the read value in single precision
    int32_t freqLow = 0;
    int32_t freqHigh = 0;
    double dBLow = 0.0;
    double dBHigh = 0.0;
};

struct CheckResult {
    ParamError error = ParamError::None;  // the first failing check
    EditableValues values;                // complete only when error is None
    // Lines to log before anything else of the check: the two "old version"
    // lines when the sense-mode key is missing, otherwise empty.
    std::vector<std::string> notes;
    bool ok() const { return error == ParamError::None; }
};

// Runs the confirm checks (steps 3-9 of ConfirmParameters) in order and stops
// at the first error.  A missing editable key other than the sense mode is
// unreadable: it raises that key's error (FreqLow / DbLow for a missing range
// key).
CheckResult CheckBlock(std::string_view text);

// true for 256, 512, 1024, 2048, 4096, 8192, 16384 and 32768.
bool IsValidSsftSize(int32_t f);

// The log lines of an error (two for Size2, none for None).
std::vector<std::string> ErrorMessages(ParamError error);

}  // namespace paramblock
