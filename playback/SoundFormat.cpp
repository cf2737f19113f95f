/*
 * Finds out where the samples of a WAVE or AIFF source lie and how they are encoded, reading
 * through a callback that takes an offset, so memory and files are handled alike. WAVE headers are
 * left to the wavfile parser and its layout is translated into a PcmFormat; AIFF chunks are walked
 * here. Both paths refuse rates and channel counts outside the playable limits and return no
 * format on failure. The helpers at the end supply readers and a file's size, and put a format
 * into words.
 */
#include "playback/SoundFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/types.h>

namespace playback {

namespace {

// Chunks examined before giving up on a file that never reaches its data.
constexpr int kMaxChunks = 64;
constexpr int32_t kMaxRate = 384000;
constexpr int32_t kMaxChannels = 8;

// The first byte is widened to unsigned before the shift, as a value of 128 or more moved up 24
// bits would not fit a signed int.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A short read counts as failure, so callers never look at bytes that were not filled in.
bool ReadExactly(const ByteReader& read, uint64_t offset, void* buf, std::size_t n)
{
    return read(offset, buf, n) == n;
}

// The 80-bit IEEE extended value of an AIFF sample rate, as a whole number;
// 0 for anything that is not a positive rate within range.
int32_t ExtendedToRate(const uint8_t* p)
{
    // Removes the exponent's bias. For 44100 the first two bytes are 0x400E, which gives 15; the
    // mantissa starts with 0xAC44, and scaling it by 2^(15 - 63) yields 44100.
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
    if ((p[0] & 0x80) != 0 || exponent < 0 || exponent > 31)
        return 0;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    const double rate = std::ldexp(double(mantissa), exponent - 63);
    // An exponent of 31 still allows values in the billions, so the range is checked before the
    // cast to int32_t. A zero mantissa fails here too, and a fraction is cut off afterwards.
    if (!(rate >= 1.0 && rate <= kMaxRate))
        return 0;
    return static_cast<int32_t>(rate);
}

// Cuts the data to what the file holds and to whole frames.
bool FinishData(PcmFormat& f, uint64_t dataOffset, uint64_t declared, uint64_t totalSize)
{
    // Without this test the unsigned subtraction below would wrap for an offset past the end. The
    // frame size must not be 0 either, which ParseAiff ensures by accepting only playable 16-bit
    // formats. For mono, 1001 declared bytes become 1000.
    if (dataOffset > totalSize)
        return false;
    uint64_t length = std::min(declared, totalSize - dataOffset);
    length -= length % static_cast<uint64_t>(f.BlockAlign());
    f.dataOffset = dataOffset;
    f.dataLength = length;
    return true;
}

bool Playable(const PcmFormat& f)
{
    return f.channels >= 1 && f.channels <= kMaxChannels && f.sampleRate >= 1 && f.sampleRate <= kMaxRate;
}

}  // namespace

std::optional<PcmFormat> ParseWave(const ByteReader& read, uint64_t totalSize)
{
    const wavfile::WavHeader header = wavfile::ParseWavHeader(read, totalSize);
    if (!header.ok())
        return std::nullopt;
    const wavfile::WavLayout& layout = header.layout;
    PcmFormat f;
    f.type = SoundFileType::Wave;
    f.channels = layout.channels;
    f.sampleRate = layout.sampleFreq;
    f.bitsPerSample = 8 * wavfile::BytesPerSample(layout.encoding);
    f.isFloat = layout.encoding == wavfile::SampleEncoding::Float32;
    // Of the encodings, only the 8-bit one is unsigned; float therefore counts as signed as well.
    f.isSigned = layout.encoding != wavfile::SampleEncoding::UInt8;
    f.bigEndian = false;
    if (!Playable(f))
        return std::nullopt;
    f.dataOffset = layout.dataOffset;
    f.dataLength = wavfile::DataBytes(layout, totalSize);
    return f;
}

wavfile::SampleEncoding EncodingOf(const PcmFormat& format)
{
    if (format.isFloat)
        return wavfile::SampleEncoding::Float32;
    // 16 bits take the default branch, as does any size not listed. Float is settled before this,
    // since its 32 bits would otherwise read as Int32.
    switch (format.bitsPerSample) {
    case 8: return wavfile::SampleEncoding::UInt8;
    case 24: return wavfile::SampleEncoding::Int24;
    case 32: return wavfile::SampleEncoding::Int32;
    default: return wavfile::SampleEncoding::Int16;
    }
}

std::optional<PcmFormat> ParseAiff(const ByteReader& read, uint64_t totalSize)
{
    uint8_t form[12];
    // The form type at byte 8 must be AIFF itself, so the compressed variant AIFC is refused. The
    // size in bytes 4 to 7 is not used.
    if (!ReadExactly(read, 0, form, sizeof form) || std::memcmp(form, "FORM", 4) != 0 ||
        std::memcmp(form + 8, "AIFF", 4) != 0)
        return std::nullopt;

    PcmFormat f;
    f.type = SoundFileType::Aiff;
    f.isSigned = true;
    f.bigEndian = true;
    bool haveFormat = false;
    uint64_t pos = 12;
    for (int i = 0; i < kMaxChunks && pos + 8 <= totalSize; ++i) {
        uint8_t head[8];
        if (!ReadExactly(read, pos, head, sizeof head))
            return std::nullopt;
        const uint64_t size = BE32(head + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(head, "COMM", 4) == 0) {
            uint8_t comm[18];
            // The fixed part holds channels at byte 0, sample size at 6 and rate at 8. The frame
            // count at byte 2 is passed over, because the length comes from the SSND chunk.
            if (size < sizeof comm || !ReadExactly(read, body, comm, sizeof comm))
                return std::nullopt;
            f.channels = BE16(comm);
            f.bitsPerSample = BE16(comm + 6);
            f.sampleRate = ExtendedToRate(comm + 8);
            if (!Playable(f) || f.bitsPerSample != 16)
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(head, "SSND", 4) == 0) {
            uint8_t ssnd[8];
            // The data can only be cut to whole frames once COMM has given the frame size.
            if (!haveFormat || size < sizeof ssnd || !ReadExactly(read, body, ssnd, sizeof ssnd))
                return std::nullopt;
            const uint64_t skip = BE32(ssnd);  // offset of the first sample
            // Keeps the remaining length from wrapping below 0. A chunk of 1008 bytes with skip 0
            // leaves 1000 bytes, starting 8 past the body.
            if (skip > size - sizeof ssnd)
                return std::nullopt;
            if (!FinishData(f, body + sizeof ssnd + skip, size - sizeof ssnd - skip, totalSize))
                return std::nullopt;
            return f;
        }
        // Chunks are padded to an even length and the pad byte is not in the size: a body of 5
        // bytes takes up 6.
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

ByteReader MemoryReader(const uint8_t* data, std::size_t size) { return wavfile::MemoryReader(data, size); }

ByteReader FileReader(std::FILE* file)
{
    // Captures the bare pointer, so the file must stay open as long as the reader is used. Each
    // call seeks first and so does not depend on where the last one stopped.
    return [file](uint64_t offset, void* buf, std::size_t n) -> std::size_t {
        if (offset > uint64_t(INT64_MAX) || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
            return 0;
        return std::fread(buf, 1, n, file);
    };
}

std::optional<uint64_t> FileSize(std::FILE* file)
{
    // Leaves the file positioned at its end; a caller that reads without seeking has to go back
    // first.
    if (fseeko(file, 0, SEEK_END) != 0)
        return std::nullopt;
    const off_t size = ftello(file);
    if (size < 0)
        return std::nullopt;
    return static_cast<uint64_t>(size);
}

std::string DescribeFormat(const PcmFormat& format)
{
    char text[160];
    // Float is tested first because ParseWave marks float formats as signed too.
    std::snprintf(text, sizeof text,
                  "Data encoding: %s %s\nSampling rate: %d\nBits per sample: %d\n"
                  "Number of channels: %d\n",
                  format.isFloat ? "IEEE float" : format.isSigned ? "PCM signed" : "PCM unsigned",
                  format.bigEndian ? "big endian" : "little endian", format.sampleRate,
                  format.bitsPerSample, format.channels);
    return text;
}

}  // namespace playback
