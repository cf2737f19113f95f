/*
 * Works out from a WAV header where the samples lie and how they are stored, then turns stored
 * bytes into 16-bit values. ParseWavHeader tries the fixed 44-byte form first and otherwise walks
 * the chunks, filling one WavHeader that carries either the layout or the reason for refusal.
 * DataBytes then bounds the declared size by the real file size, and ConvertToInt16 is driven by
 * the encoding the parse chose. Header bytes arrive only through the ByteReader callback, so the
 * parsing does not depend on where they are kept.
 */
#include "wave/WavLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wavfile {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

// The 14 bytes that follow the format code in the sub-format GUID of every
// standard extensible format (KSDATAFORMAT_SUBTYPE_*).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned first, because shifting a value of 0x80 or more left by 24
// does not fit a signed int.
uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool ReadExactly(const ByteReader& read, uint64_t offset, void* buf, std::size_t n)
{
    // A short read counts as failure, so callers never interpret a partly filled buffer.
    return read(offset, buf, n) == n;
}

// Takes the header by value and changes only the verdict fields, so layout values already gathered
// survive the refusal.
WavHeader Refuse(WavHeader h, int result, WavProblem problem, uint32_t detail = 0)
{
    h.result = result;
    h.problem = problem;
    h.detail = detail;
    return h;
}

// The sample encoding of PCM whose samples take `bits` bits (stored in whole
// bytes, the value left-justified), or of float.
bool EncodingFor(bool isFloat, int bits, SampleEncoding& encoding)
{
    // The encoding is set even when the size is refused, so callers must go by the return value.
    if (isFloat) {
        encoding = SampleEncoding::Float32;
        return bits == 32;
    }
    // Rounds up to whole bytes: 12 bits give 19 / 8 = 2 and are read as Int16, 20 bits give 27 / 8
    // = 3 and are read as Int24. 0 bits give 0 and are refused.
    switch ((bits + 7) / 8) {
    case 1: encoding = SampleEncoding::UInt8; break;
    case 2: encoding = SampleEncoding::Int16; break;
    case 3: encoding = SampleEncoding::Int24; break;
    case 4: encoding = SampleEncoding::Int32; break;
    default: return false;
    }
    return bits >= 1;
}

// Reads a "fmt " chunk of `size` bytes at `body` into h.  Returns false with
// h refused when the format cannot be read: a compressed format (2) before a
// channel count other than 1 or 2 (4) before a sample size that cannot be
// converted (5).
bool ReadFormat(const ByteReader& read, uint64_t body, uint64_t size, WavHeader& h)
{
    uint8_t fmt[40] = {};
    const uint32_t size32 = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    if (size < 16) {
        h = Refuse(h, 2, WavProblem::FormatTooShort, size32);
        return false;
    }
    // Reads at most the 40 bytes the extensible form needs; a longer chunk is accepted and its
    // remainder ignored.
    const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(size, sizeof fmt));
    if (!ReadExactly(read, body, fmt, wanted)) {
        h = Refuse(h, 2, WavProblem::FormatCut);
        return false;
    }
    const uint16_t tag = LE16(fmt);
    const int channels = LE16(fmt + 2);
    const int bits = LE16(fmt + 14);
    h.layout.formatTag = tag;
    switch (tag) {
    case kTagPcm: break;
    case kTagFloat: h.floatSamples = true; break;
    case kTagExtensible: {
        // The sub-format GUID occupies bytes 24 to 39, so a shorter chunk cannot hold it.
        if (size < 40) {
            h = Refuse(h, 2, WavProblem::FormatTooShort, size32);
            return false;
        }
        const uint16_t sub = LE16(fmt + 24);
        const bool standard = std::memcmp(fmt + 26, kGuidTail, sizeof kGuidTail) == 0;
        if (!standard || (sub != kTagPcm && sub != kTagFloat)) {
            // The sub-format code has 16 bits, so 0xFFFFFFFF cannot be mistaken for one. Describe
            // tests for it to report an unknown GUID instead of printing a code.
            h = Refuse(h, 2, WavProblem::CompressedSub, standard ? sub : 0xFFFFFFFFu);
            return false;
        }
        h.floatSamples = sub == kTagFloat;
        break;
    }
    default:
        h = Refuse(h, 2, WavProblem::Compressed, tag);
        return false;
    }
    if (channels != 1 && channels != 2) {
        h = Refuse(h, 4, WavProblem::Channels, static_cast<uint32_t>(channels));
        return false;
    }
    // Set before the sample size is judged, so that a refusal with result 5 still leaves the
    // channels, frequency and bits for the caller.
    h.haveFormat = true;
    h.layout.channels = channels;
    h.layout.sampleFreq = static_cast<int32_t>(LE32(fmt + 4));
    h.layout.bitsPerSample = bits;
    // The container of an extensible sample is always whole bytes.
    const bool wholeBytes = tag != kTagExtensible || bits % 8 == 0;
    // Extensible with 20 bits is refused here, while plain PCM with 20 bits passes and is read as
    // Int24.
    if (!wholeBytes || !EncodingFor(h.floatSamples, bits, h.layout.encoding)) {
        h = Refuse(h, 5, WavProblem::SampleFormat, static_cast<uint32_t>(bits));
        return false;
    }
    return true;
}

// The canonical 44-byte header as the reader has always taken it.
bool ReadCanonical(const ByteReader& read, uint64_t fileSize, WavHeader& h)
{
    uint8_t b[44];
    // A file under 44 bytes, or one failing a test below, is not refused here: false sends it to
    // the chunk walk. The header is written only after the tests pass, so the walk starts from an
    // untouched one.
    if (fileSize < sizeof b || !ReadExactly(read, 0, b, sizeof b))
        return false;
    const int channels = LE16(b + 22);
    if (std::memcmp(b + 12, "fmt", 3) != 0 || LE16(b + 34) != 16 || (channels != 1 && channels != 2) ||
        std::memcmp(b + 36, "data", 4) != 0)
        return false;
    h.result = 0;
    h.problem = WavProblem::None;
    h.haveFormat = true;
    h.layout.formatTag = LE16(b + 20);
    h.layout.channels = channels;
    h.layout.sampleFreq = static_cast<int32_t>(LE32(b + 24));
    h.layout.bitsPerSample = 16;
    h.layout.encoding = SampleEncoding::Int16;
    h.layout.dataOffset = 44;
    // Stored as declared, even if the file is shorter; DataBytes does the cutting.
    h.layout.dataSize = LE32(b + 40);
    h.layout.canonical = true;
    return true;
}

// Returns null for a tag without a known name, on which Describe switches to its "compressed or
// unknown" wording.
const char* TagName(uint32_t tag)
{
    switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0050: return "MPEG audio";
    case 0x0055: return "MPEG layer 3";
    case 0x0092: return "Dolby AC-3";
    case 0x00FF: return "AAC";
    case 0x2000: return "Dolby AC-3";
    case 0xF1AC: return "FLAC";
    default: return nullptr;
    }
}

}  // namespace

int BytesPerSample(SampleEncoding encoding)
{
    switch (encoding) {
    case SampleEncoding::UInt8: return 1;
    case SampleEncoding::Int16: return 2;
    case SampleEncoding::Int24: return 3;
    case SampleEncoding::Int32:
    case SampleEncoding::Float32: return 4;
    }
    return 2;
}

WavHeader ParseWavHeader(const ByteReader& read, uint64_t fileSize)
{
    WavHeader h;
    uint8_t riff[12];
    if (!ReadExactly(read, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0)
        return Refuse(h, 2, WavProblem::NotRiff);
    if (std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Refuse(h, 2, WavProblem::NotWave);
    if (ReadCanonical(read, fileSize, h))
        return h;

    bool haveData = false;
    uint64_t pos = 12;
    // A chunk head takes 8 bytes, so fewer bytes left over at the end stop the walk without an
    // error of their own. The tests after the loop then name what was not found.
    for (int chunks = 0; pos + 8 <= fileSize; ++chunks) {
        // Bounds the work on a file made of countless tiny chunks: 1024 heads are examined, and a
        // further one is refused unread.
        if (chunks == kMaxChunks)
            return Refuse(h, 2, WavProblem::TooManyChunks, kMaxChunks);
        uint8_t head[8];
        if (!ReadExactly(read, pos, head, sizeof head))
            break;
        const uint64_t size = LE32(head + 4);
        const uint64_t body = pos + 8;
        // The first chunk of each kind wins, since later duplicates fail the have-tests and are
        // skipped like unknown chunks. If the samples come first, their position is kept while the
        // walk goes on to the format.
        if (!h.haveFormat && std::memcmp(head, "fmt ", 4) == 0) {
            if (!ReadFormat(read, body, size, h))
                return h;
        } else if (!haveData && std::memcmp(head, "data", 4) == 0) {
            haveData = true;
            h.layout.dataOffset = body;
            h.layout.dataSize = size;
        }
        // Stopping here means that the declared size of the audio is not used for a jump once the
        // format is known, so a wrong size there does no harm.
        if (h.haveFormat && haveData)
            break;
        // A chunk at 12 with size 5 has its body at 20 and the next head at 20 + 5 + 1 = 26. The
        // 64-bit sum cannot wrap, as each step adds little more than 4 GiB and the chunk count is
        // limited.
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (!h.haveFormat)
        return Refuse(h, 2, WavProblem::NoFormat);
    if (!haveData)
        return Refuse(h, 2, WavProblem::NoData);
    h.result = 0;
    h.problem = WavProblem::None;
    return h;
}

uint64_t DataBytes(const WavLayout& layout, uint64_t fileSize)
{
    // Guards both steps below: the subtraction would wrap if the data began past the end, and a
    // block size of 0, as in a default layout with no channels, would divide by zero.
    if (layout.dataOffset >= fileSize || layout.BlockAlign() <= 0)
        return 0;
    // With 24-bit stereo a block is 6 bytes. If 1000 bytes are declared at offset 44 of a 144-byte
    // file, 100 are present and 100 - 100 % 6 = 96 are returned.
    uint64_t bytes = std::min(layout.dataSize, fileSize - layout.dataOffset);
    return bytes - bytes % static_cast<uint64_t>(layout.BlockAlign());
}

std::string DescribeConversion(const WavLayout& layout)
{
    switch (layout.encoding) {
    case SampleEncoding::Int16: return {};
    case SampleEncoding::UInt8: return "8-bit unsigned samples, read as 16-bit values";
    case SampleEncoding::Int24: return "24-bit integer samples, read as 16-bit values";
    case SampleEncoding::Int32: return "32-bit integer samples, read as 16-bit values";
    case SampleEncoding::Float32: return "32-bit floating-point samples, read as 16-bit values";
    }
    return {};
}

// The meaning of detail depends on the problem: a tag, a byte count, a channel count, a bit count
// or the chunk limit. A new problem value needs a matching case here and a Refuse call that passes
// what the text prints.
std::string WavHeader::Describe() const
{
    char text[200];
    switch (problem) {
    case WavProblem::None: return {};
    case WavProblem::NotRiff: return "not a RIFF WAVE file (it does not begin with \"RIFF\")";
    case WavProblem::NotWave: return "a RIFF file, but not of the WAVE form";
    case WavProblem::NoFormat: return "no \"fmt \" chunk: the sample format is unknown";
    case WavProblem::FormatCut: return "the file ends inside its \"fmt \" chunk";
    case WavProblem::FormatTooShort:
        std::snprintf(text, sizeof text, "the \"fmt \" chunk is too short (%u bytes)", detail);
        return text;
    case WavProblem::Compressed:
        if (const char* name = TagName(detail))
            std::snprintf(text, sizeof text,
                          "compressed audio (format tag 0x%04X, %s); only PCM and floating-point WAV files "
                          "can be read",
                          detail, name);
        else
            std::snprintf(text, sizeof text,
                          "compressed or unknown audio format (format tag 0x%04X); only PCM and floating-point "
                          "WAV files can be read",
                          detail);
        return text;
    case WavProblem::CompressedSub:
        if (detail == 0xFFFFFFFFu)
            return "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format; only PCM and floating-point samples "
                   "can be read";
        std::snprintf(text, sizeof text,
                      "WAVE_FORMAT_EXTENSIBLE with a compressed sub-format (0x%04X); only PCM and floating-point "
                      "samples can be read",
                      detail);
        return text;
    case WavProblem::Channels:
        std::snprintf(text, sizeof text, "%u channels; only files with 1 or 2 channels can be read", detail);
        return text;
    case WavProblem::SampleFormat:
        std::snprintf(text, sizeof text,
                      "%u-bit %s samples; 8-, 16-, 24- and 32-bit integer and 32-bit floating-point samples "
                      "can be read",
                      detail, floatSamples ? "floating-point" : "integer");
        return text;
    case WavProblem::NoData: return "no \"data\" chunk: the file holds no audio";
    case WavProblem::TooManyChunks:
        std::snprintf(text, sizeof text, "more than %u chunks before the audio", detail);
        return text;
    }
    return {};
}

// ------------------------------------------------------------ conversion

namespace {

// v / 2^shift to the nearest integer, halves up, within the 16-bit range.
inline int16_t Narrow(int64_t v, int shift)
{
    // Adding half the divisor before the arithmetic shift rounds halves up: with shift 8, 384
    // becomes 2 and -384 becomes -1. The sum is 64-bit because a large 32-bit sample plus 32768
    // would overflow. The shift must be at least 1.
    const int64_t r = (v + (int64_t{1} << (shift - 1))) >> shift;
    // Only the top can leave the range: the 24-bit maximum 8388607 rounds to 32768, while the
    // minimum gives exactly -32768.
    return static_cast<int16_t>(std::min<int64_t>(r, 32767));
}

inline int16_t FromFloat(float x)
{
    // Must come first: NaN fails both range tests below and would reach the integer cast, which is
    // undefined for it.
    if (!(x == x))  // NaN
        return 0;
    const double scaled = std::floor(static_cast<double>(x) * 32768.0 + 0.5);
    // Clipping comes before the cast because converting an out-of-range double is undefined. 1.0
    // scales to 32768 and becomes 32767; infinities end here or in the next test.
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return static_cast<int16_t>(scaled);
}

}  // namespace

// The source must hold count times BytesPerSample bytes and the destination count values; neither
// is checked. The count is of single samples, so a stereo frame counts as two.
void ConvertToInt16(SampleEncoding encoding, const uint8_t* src, std::size_t count, int16_t* dst)
{
    switch (encoding) {
    case SampleEncoding::Int16:
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = static_cast<int16_t>(LE16(src + 2 * i));
        return;
    case SampleEncoding::UInt8:
        // Maps 0 to -32768, 128 to 0 and 255 to 32512, so positive full scale is not quite
        // reached.
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = static_cast<int16_t>((src[i] - 128) * 256);
        return;
    case SampleEncoding::Int24:
        for (std::size_t i = 0; i < count; ++i) {
            // The three bytes go into the top of a 32-bit word so that the shift back down copies
            // the sign: FF FF FF becomes 0xFFFFFF00 and then -1.
            const uint8_t* p = src + 3 * i;
            // Sign-extended from bit 23.
            const int32_t v = static_cast<int32_t>((uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24)) >> 8;
            dst[i] = Narrow(v, 8);
        }
        return;
    case SampleEncoding::Int32:
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = Narrow(static_cast<int32_t>(LE32(src + 4 * i)), 16);
        return;
    case SampleEncoding::Float32:
        for (std::size_t i = 0; i < count; ++i) {
            // The bits are assembled as an integer first, which settles the byte order, and then
            // copied into the float, since src need not be aligned for one.
            const uint32_t bits = LE32(src + 4 * i);
            float x;
            std::memcpy(&x, &bits, sizeof x);
            dst[i] = FromFloat(x);
        }
        return;
    }
}

ByteReader MemoryReader(const uint8_t* data, std::size_t size)
{
    // Captures the pointer, not the bytes, so the array must outlive the returned reader and its
    // copies.
    return [data, size](uint64_t offset, void* buf, std::size_t n) -> std::size_t {
        if (offset >= size)
            return 0;
        // A request running past the end is cut short: 12 bytes asked at offset 40 of 44 give 4,
        // which ReadExactly reports as a failure. The test above keeps the subtraction from
        // wrapping.
        const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(n, size - offset));
        std::memcpy(buf, data + offset, count);
        return count;
    };
}

}  // namespace wavfile
