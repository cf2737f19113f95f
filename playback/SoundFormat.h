// Recognising the sound files continuous play can stream, and the range
// images range play builds: uncompressed PCM in a RIFF WAVE file (16-bit
// signed or 8-bit unsigned, little endian) or in an AIFF file (16-bit signed,
// big endian).  Toolkit-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace playback {

enum class SoundFileType : uint8_t { Unknown = 0, Wave = 1, Aiff = 2 };

struct PcmFormat {
    SoundFileType type = SoundFileType::Unknown;
    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    bool isSigned = true;
    bool bigEndian = false;
    uint64_t dataOffset = 0;  // first byte of the samples in the file
    uint64_t dataLength = 0;  // bytes of samples, a whole number of frames

    int32_t BlockAlign() const { return channels * (bitsPerSample / 8); }
    uint64_t BytesPerSecond() const { return uint64_t(sampleRate) * BlockAlign(); }
};

// Reads up to n bytes at an offset into buf and returns how many it read.
using ByteReader = std::function<std::size_t(uint64_t offset, void* buf, std::size_t n)>;

// The format of a RIFF WAVE source of totalSize bytes: chunks are walked
// from "fmt " to "data" (other chunks skipped); the data length is cut to
// what the source holds and to whole frames.  nullopt when the source is not
// such a file or its format cannot be played (not PCM, not 8 or 16 bits,
// 0 or more than 8 channels, a rate outside 1..384000).
std::optional<PcmFormat> ParseWave(const ByteReader& read, uint64_t totalSize);
// The same for an AIFF ("FORM"/"AIFF") source: 16-bit samples only.
std::optional<PcmFormat> ParseAiff(const ByteReader& read, uint64_t totalSize);

// A reader over a byte array.
ByteReader MemoryReader(const uint8_t* data, std::size_t size);
// A reader over an open file (positions it with fseeko).
ByteReader FileReader(std::FILE* file);
// Size of an open file in bytes, nullopt when it cannot be told.
std::optional<uint64_t> FileSize(std::FILE* file);

// The description of a format: "Data encoding: PCM signed little endian\n"
// then "Sampling rate: %d\nBits per sample: %d\nNumber of channels: %d\n".
std::string DescribeFormat(const PcmFormat& format);

}  // namespace playback
