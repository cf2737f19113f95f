// Recognising the sound files continuous play can stream, and the range
// images range play builds: every WAV file the reader (CWavPara) can read —
// PCM of 8, 16, 24 or 32 bits or 32-bit float, one or two channels — or an
// AIFF file (16-bit signed, big endian).  Toolkit-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "wave/WavLayout.h"

namespace playback {

enum class SoundFileType : uint8_t { Unknown = 0, Wave = 1, Aiff = 2 };

struct PcmFormat {
    SoundFileType type = SoundFileType::Unknown;
    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    bool isSigned = true;
    bool isFloat = false;     // IEEE float samples (32 bits)
    bool bigEndian = false;
    uint64_t dataOffset = 0;  // first byte of the samples in the file
    uint64_t dataLength = 0;  // bytes of samples, a whole number of frames

    int32_t BlockAlign() const { return channels * (bitsPerSample / 8); }
    uint64_t BytesPerSecond() const { return uint64_t(sampleRate) * BlockAlign(); }
};

// Reads up to n bytes at an offset into buf and returns how many it read.
using ByteReader = wavfile::ByteReader;

// The format of a RIFF WAVE source of totalSize bytes, found exactly as the
// reader finds it (wavfile::ParseWavHeader); the data length is cut to what
// the source holds and to whole frames.  nullopt when the reader would not
// read the file, or when its rate is outside 1..384000 (no device plays it).
std::optional<PcmFormat> ParseWave(const ByteReader& read, uint64_t totalSize);
// The sample encoding of a WAVE format (how its samples become 16-bit ones).
wavfile::SampleEncoding EncodingOf(const PcmFormat& format);
// The same for an AIFF ("FORM"/"AIFF") source: 16-bit samples only.
std::optional<PcmFormat> ParseAiff(const ByteReader& read, uint64_t totalSize);

// A reader over a byte array.
ByteReader MemoryReader(const uint8_t* data, std::size_t size);
// A reader over an open file (positions it with fseeko).
ByteReader FileReader(std::FILE* file);
// Size of an open file in bytes, nullopt when it cannot be told.
std::optional<uint64_t> FileSize(std::FILE* file);

// The description of a format: "Data encoding: PCM signed little endian\n"
// (or "Data encoding: IEEE float little endian\n") then "Sampling rate:
// %d\nBits per sample: %d\nNumber of channels: %d\n".
std::string DescribeFormat(const PcmFormat& format);

}  // namespace playback
