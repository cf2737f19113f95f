// Where the audio of a RIFF WAVE file lies and how its samples are stored,
// found by walking the file's chunks, and the conversion of those samples to
// the 16-bit values the program works with.  The one definition of "a WAV
// file the program can read": the reader, continuous play and the command
// line all go through it.  Toolkit-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wavfile {

// Reads up to n bytes at an offset into buf and returns how many it read.
using ByteReader = std::function<std::size_t(uint64_t offset, void* buf, std::size_t n)>;

// How one sample is stored in the file (little endian throughout).
enum class SampleEncoding : uint8_t {
    Int16,    // signed 16-bit: taken as it is
    UInt8,    // unsigned 8-bit, 128 is silence
    Int24,    // signed 24-bit
    Int32,    // signed 32-bit
    Float32,  // IEEE 754 single precision, full scale ±1.0
};

int BytesPerSample(SampleEncoding encoding);

// The audio of a readable file.
struct WavLayout {
    uint16_t formatTag = 0;      // of the "fmt " chunk: 1 PCM, 3 float, 0xFFFE extensible
    int32_t channels = 0;        // 1 or 2
    int32_t sampleFreq = 0;      // the header's 32-bit field, as the program keeps it
    int32_t bitsPerSample = 0;   // the header's field (the container size when extensible)
    SampleEncoding encoding = SampleEncoding::Int16;
    uint64_t dataOffset = 0;     // first byte of the samples
    uint64_t dataSize = 0;       // bytes the "data" chunk declares
    bool canonical = false;      // the 44-byte header, data from byte 44

    int32_t BlockAlign() const { return channels * BytesPerSample(encoding); }
};

// Why a file cannot be read.
enum class WavProblem {
    None,
    NotRiff,          // no "RIFF" at the start
    NotWave,          // a RIFF file of another form
    NoFormat,         // no "fmt " chunk
    FormatTooShort,   // a "fmt " chunk too short for its format tag
    FormatCut,        // the file ends inside the "fmt " chunk
    Compressed,       // a format tag other than PCM, float or extensible
    CompressedSub,    // extensible with a sub-format other than PCM or float
    Channels,         // not 1 or 2 channels
    SampleFormat,     // bits per sample the program cannot convert
    NoData,           // no "data" chunk
    TooManyChunks,    // kMaxChunks chunks without finding the audio
};

inline constexpr int kMaxChunks = 1024;

struct WavHeader {
    // The reader's result: 0 readable, 2 not a WAV file it can read, 4 the
    // channel count is not 1 or 2, 5 the sample format cannot be read.
    int result = 2;
    WavProblem problem = WavProblem::NotRiff;
    // Complete when result is 0.  Otherwise holds what the "fmt " chunk gave
    // before the refusal (channels unless result 4, sampleFreq and
    // bitsPerSample from result 5 on), for the caller to keep.
    WavLayout layout;
    bool haveFormat = false;     // the "fmt " chunk was read (layout fields above)
    bool floatSamples = false;   // the format names floating-point samples
    uint32_t detail = 0;         // the refused tag, sub-format, channel count, chunk size or bits

    bool ok() const { return result == 0; }
    // One line saying why the file cannot be read (empty when it can).
    std::string Describe() const;
};

// Reads the header of a source of fileSize bytes.  The canonical layout
// (RIFF, WAVE, a chunk whose id begins with "fmt", 16 bits per sample, 1 or 2
// channels, "data" at byte 36) is taken at once, as it always was: its
// format tag and chunk size are not looked at.  Any other file is walked
// chunk by chunk: "fmt " and "data" in either order, other chunks ("LIST",
// "fact", "bext", "JUNK", "id3 ", ...) skipped, odd sizes padded to even.
// Accepted: PCM of 8, 16, 24 or 32 bits (tag 1 with bits rounded up to whole
// bytes, or WAVE_FORMAT_EXTENSIBLE with the PCM sub-format), and 32-bit
// float (tag 3, or extensible with the float sub-format); 1 or 2 channels.
WavHeader ParseWavHeader(const ByteReader& read, uint64_t fileSize);

// For samples that are converted as they are read, one line saying so
// ("24-bit integer samples, read as 16-bit values"); empty for 16-bit ones.
std::string DescribeConversion(const WavLayout& layout);

// Bytes of samples present: the declared data size cut to what the file
// holds after the data offset and to whole blocks (frames).
uint64_t DataBytes(const WavLayout& layout, uint64_t fileSize);

// Converts count samples from their stored bytes to 16-bit values: to the
// nearest 16-bit value, halves rounded up (toward +∞); 8-bit unsigned as
// (v − 128) · 256; float scaled by 32768 and clipped to −32768 … 32767 (so
// ±1.0 and beyond give full scale, NaN gives 0).  16-bit samples are only
// put into the machine's byte order.
void ConvertToInt16(SampleEncoding encoding, const uint8_t* src, std::size_t count, int16_t* dst);

// A reader over a byte array.
ByteReader MemoryReader(const uint8_t* data, std::size_t size);

}  // namespace wavfile
