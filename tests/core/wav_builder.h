// Writing RIFF WAVE files the way recorders and converters do: any chunks in
// any order, odd sizes padded, plain, float and extensible "fmt " chunks,
// samples of every stored size, and the 16-bit values the program must read
// from them (worked out here from the stated conversion rule, not by the
// program's own code).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavbuild {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void Put24(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 3; ++i)
        b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}
inline void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

struct Chunk {
    std::string id;  // four characters
    Bytes body;
};

// "RIFF" <size> "WAVE" followed by the chunks, each padded to an even size.
inline Bytes Riff(const std::vector<Chunk>& chunks)
{
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.begin() + 4);
        Put32(out, static_cast<uint32_t>(c.body.size()));
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2)
            out.push_back(0);
    }
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>((riffSize >> (8 * i)) & 0xFF);
    return out;
}

// How the samples are stored.
enum class Stored { UInt8, Int12, Int16, Int20, Int24, Int32, Int24In32, Float32, Float64 };

inline int ContainerBytes(Stored s)
{
    switch (s) {
    case Stored::UInt8: return 1;
    case Stored::Int12:
    case Stored::Int16: return 2;
    case Stored::Int20:
    case Stored::Int24: return 3;
    case Stored::Int32:
    case Stored::Int24In32:
    case Stored::Float32: return 4;
    case Stored::Float64: return 8;
    }
    return 2;
}

inline bool IsFloat(Stored s) { return s == Stored::Float32 || s == Stored::Float64; }

// The "bits per sample" field: the valid bits for plain PCM, the container
// for extensible.
inline int BitsField(Stored s, bool extensible)
{
    if (extensible)
        return 8 * ContainerBytes(s);
    switch (s) {
    case Stored::Int12: return 12;
    case Stored::Int20: return 20;
    default: return 8 * ContainerBytes(s);
    }
}

inline int ValidBits(Stored s)
{
    switch (s) {
    case Stored::Int12: return 12;
    case Stored::Int20: return 20;
    case Stored::Int24In32: return 24;
    default: return 8 * ContainerBytes(s);
    }
}

// The "fmt " chunk body: tag 1 or 3 (16 bytes, or 18 with cbSize 0), or
// WAVE_FORMAT_EXTENSIBLE (40 bytes) with the PCM or float sub-format (or
// `subFormat` when given).
inline Bytes Fmt(Stored s, int channels, uint32_t rate, bool extensible = false, bool withCbSize = false,
                 int subFormat = -1)
{
    Bytes b;
    const int block = channels * ContainerBytes(s);
    Put16(b, extensible ? 0xFFFE : IsFloat(s) ? 3 : 1);
    Put16(b, static_cast<uint32_t>(channels));
    Put32(b, rate);
    Put32(b, rate * static_cast<uint32_t>(block));
    Put16(b, static_cast<uint32_t>(block));
    Put16(b, static_cast<uint32_t>(BitsField(s, extensible)));
    if (extensible) {
        Put16(b, 22);
        Put16(b, static_cast<uint32_t>(ValidBits(s)));
        Put32(b, channels == 2 ? 3u : 4u);  // front left + right, or front centre
        Put16(b, static_cast<uint32_t>(subFormat >= 0 ? subFormat : IsFloat(s) ? 3 : 1));
        const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + sizeof tail);
    } else if (withCbSize) {
        Put16(b, 0);
    }
    return b;
}

// One stored sample: its bytes and the 16-bit value it must read as.  The
// rule: to the nearest 16-bit value with halves rounded up (floor(x + 0.5)),
// clipped to -32768..32767; 8-bit unsigned as (u - 128) * 256; float full
// scale ±1.0 (x * 32768); NaN as 0.
struct Sample {
    Bytes bytes;
    int16_t expected = 0;
};

inline int16_t Clip(double v)
{
    if (v > 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return static_cast<int16_t>(v);
}

// The i-th sample of a deterministic sequence in format s: first the edge
// values of the format (extremes, exact halves either side of zero), then
// pseudo-random values over the whole range.
inline Sample MakeSample(Stored s, uint64_t i)
{
    uint64_t x = i * 6364136223846793005ull + 1442695040888963407ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    Sample out;
    switch (s) {
    case Stored::UInt8: {
        const uint8_t edges[] = {0, 255, 128, 127, 1};
        const uint8_t u = i < 5 ? edges[i] : static_cast<uint8_t>(x);
        out.bytes = {u};
        out.expected = static_cast<int16_t>((int(u) - 128) * 256);
        break;
    }
    case Stored::Int12:
    case Stored::Int16: {
        const int16_t edges[] = {-32768, 32767, 0, -1, 1};
        int16_t v = i < 5 ? edges[i] : static_cast<int16_t>(x);
        if (s == Stored::Int12)
            v = static_cast<int16_t>(v & ~0xF);  // left-justified 12 bits
        Put16(out.bytes, static_cast<uint16_t>(v));
        out.expected = v;
        break;
    }
    case Stored::Int20:
    case Stored::Int24: {
        const int32_t edges[] = {-8388608, 8388607, 128, -128, 127, -129, 383, 0};
        int32_t v = i < 8 ? edges[i] : static_cast<int32_t>(static_cast<uint32_t>(x) << 8) >> 8;
        if (s == Stored::Int20)
            v &= ~0xF;
        Put24(out.bytes, static_cast<uint32_t>(v));
        out.expected = Clip(std::floor(v / 256.0 + 0.5));
        break;
    }
    case Stored::Int32:
    case Stored::Int24In32: {
        const int32_t edges[] = {INT32_MIN, INT32_MAX, 32768, -32768, 32767, -32769, 0};
        int32_t v = i < 7 ? edges[i] : static_cast<int32_t>(x);
        if (s == Stored::Int24In32)
            v = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFFF00u);
        Put32(out.bytes, static_cast<uint32_t>(v));
        out.expected = Clip(std::floor(v / 65536.0 + 0.5));
        break;
    }
    case Stored::Float32:
    case Stored::Float64: {
        const double edges[] = {1.0, -1.0, 1.5, -2.0, 0.5 / 32768, -0.5 / 32768, 32767.0 / 32768, std::nan(""), 0.0};
        const double d = i < 9 ? edges[i] : (static_cast<double>(x % 2000001) - 1000000.0) / 900000.0;
        const float f = static_cast<float>(d);
        if (s == Stored::Float32) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Put32(out.bytes, bits);
        } else {
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            Put32(out.bytes, static_cast<uint32_t>(bits));
            Put32(out.bytes, static_cast<uint32_t>(bits >> 32));
        }
        out.expected = std::isnan(f) ? int16_t{0} : Clip(std::floor(static_cast<double>(f) * 32768.0 + 0.5));
        break;
    }
    }
    return out;
}

// `frames` frames of `channels` samples: the stored bytes and, per channel,
// the values to expect.  Channel c of frame j is sample j * channels + c.
struct Samples {
    Bytes data;
    std::vector<std::vector<int16_t>> expected;  // [channel][frame]
};

inline Samples MakeSamples(Stored s, int channels, int frames)
{
    Samples out;
    out.expected.assign(static_cast<std::size_t>(channels), {});
    for (int j = 0; j < frames; ++j)
        for (int c = 0; c < channels; ++c) {
            const Sample one = MakeSample(s, static_cast<uint64_t>(j) * channels + c);
            out.data.insert(out.data.end(), one.bytes.begin(), one.bytes.end());
            out.expected[static_cast<std::size_t>(c)].push_back(one.expected);
        }
    return out;
}

}  // namespace wavbuild
