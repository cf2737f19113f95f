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

uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

bool ReadExactly(const ByteReader& read, uint64_t offset, void* buf, std::size_t n)
{
    return read(offset, buf, n) == n;
}

// The 80-bit IEEE extended value of an AIFF sample rate, as a whole number;
// 0 for anything that is not a positive rate within range.
int32_t ExtendedToRate(const uint8_t* p)
{
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
    if ((p[0] & 0x80) != 0 || exponent < 0 || exponent > 31)
        return 0;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    const double rate = std::ldexp(double(mantissa), exponent - 63);
    if (!(rate >= 1.0 && rate <= kMaxRate))
        return 0;
    return static_cast<int32_t>(rate);
}

// Cuts the data to what the file holds and to whole frames.
bool FinishData(PcmFormat& f, uint64_t dataOffset, uint64_t declared, uint64_t totalSize)
{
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
    return f.channels >= 1 && f.channels <= kMaxChannels && f.sampleRate >= 1 &&
           f.sampleRate <= kMaxRate && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
}

}  // namespace

std::optional<PcmFormat> ParseWave(const ByteReader& read, uint64_t totalSize)
{
    uint8_t riff[12];
    if (!ReadExactly(read, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;

    PcmFormat f;
    f.type = SoundFileType::Wave;
    bool haveFormat = false;
    uint64_t pos = 12;
    for (int i = 0; i < kMaxChunks && pos + 8 <= totalSize; ++i) {
        uint8_t head[8];
        if (!ReadExactly(read, pos, head, sizeof head))
            return std::nullopt;
        const uint64_t size = LE32(head + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < sizeof fmt || !ReadExactly(read, body, fmt, sizeof fmt))
                return std::nullopt;
            if (LE16(fmt) != 1)  // PCM only
                return std::nullopt;
            f.channels = LE16(fmt + 2);
            f.sampleRate = static_cast<int32_t>(std::min<uint32_t>(LE32(fmt + 4), INT32_MAX));
            f.bitsPerSample = LE16(fmt + 14);
            f.isSigned = f.bitsPerSample != 8;
            f.bigEndian = false;
            if (!Playable(f))
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat || !FinishData(f, body, size, totalSize))
                return std::nullopt;
            return f;
        }
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

std::optional<PcmFormat> ParseAiff(const ByteReader& read, uint64_t totalSize)
{
    uint8_t form[12];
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
            if (!haveFormat || size < sizeof ssnd || !ReadExactly(read, body, ssnd, sizeof ssnd))
                return std::nullopt;
            const uint64_t skip = BE32(ssnd);  // offset of the first sample
            if (skip > size - sizeof ssnd)
                return std::nullopt;
            if (!FinishData(f, body + sizeof ssnd + skip, size - sizeof ssnd - skip, totalSize))
                return std::nullopt;
            return f;
        }
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

ByteReader MemoryReader(const uint8_t* data, std::size_t size)
{
    return [data, size](uint64_t offset, void* buf, std::size_t n) -> std::size_t {
        if (offset >= size)
            return 0;
        const std::size_t count = std::min<uint64_t>(n, size - offset);
        std::memcpy(buf, data + offset, count);
        return count;
    };
}

ByteReader FileReader(std::FILE* file)
{
    return [file](uint64_t offset, void* buf, std::size_t n) -> std::size_t {
        if (offset > uint64_t(INT64_MAX) || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
            return 0;
        return std::fread(buf, 1, n, file);
    };
}

std::optional<uint64_t> FileSize(std::FILE* file)
{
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
    std::snprintf(text, sizeof text,
                  "Data encoding: PCM %s %s\nSampling rate: %d\nBits per sample: %d\n"
                  "Number of channels: %d\n",
                  format.isSigned ? "signed" : "unsigned",
                  format.bigEndian ? "big endian" : "little endian", format.sampleRate,
                  format.bitsPerSample, format.channels);
    return text;
}

}  // namespace playback
