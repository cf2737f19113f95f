// The sound-file formats continuous play and range play accept: ParseWave
// and ParseAiff on arbitrary bytes, read from memory and from a file.  A
// format found must describe a playable layout that lies inside the bytes,
// and both readers must agree.
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "playback/SoundFormat.h"

using namespace playback;

namespace {

// Runs only on a format a parser has accepted, with size being the length of the whole input, so
// the offsets can be held against the real bytes.
void CheckFormat(const PcmFormat& f, SoundFileType type, std::size_t size)
{
    FUZZ_CHECK(f.type == type, "type %d", static_cast<int>(f.type));
    FUZZ_CHECK(f.channels >= 1 && f.channels <= 8, "channels %d", f.channels);
    FUZZ_CHECK(f.sampleRate >= 1 && f.sampleRate <= 384000, "rate %d", f.sampleRate);
    if (type == SoundFileType::Wave) {
        // What the WAV reader converts: 8-bit unsigned, 16-, 24- and 32-bit
        // signed, 32-bit float; little endian.
        const bool known = f.isFloat ? f.bitsPerSample == 32 && f.isSigned
                                     : (f.bitsPerSample == 8) != f.isSigned &&
                                           (f.bitsPerSample == 8 || f.bitsPerSample == 16 ||
                                            f.bitsPerSample == 24 || f.bitsPerSample == 32);
        // The inequality in known ties signedness to width: 8 bits with isSigned false gives true
        // != false and passes, while 8 bits signed gives true != true and fails.
        FUZZ_CHECK(known && !f.bigEndian, "WAVE sample encoding: %d bits", f.bitsPerSample);
    } else {
        FUZZ_CHECK(f.bitsPerSample == 16 && f.isSigned && f.bigEndian, "AIFF sample encoding");
    }
    // The test for a positive frame size comes first because a remainder by zero is undefined.
    // With 4-byte frames, a dataLength of 10 leaves 2 bytes over and fails.
    FUZZ_CHECK(f.BlockAlign() > 0 && f.dataLength % f.BlockAlign() == 0, "whole frames");
    // Checking the offset first keeps the unsigned subtraction from wrapping, and no sum of offset
    // and length can overflow. For 100 bytes and offset 44, at most 56 data bytes pass.
    FUZZ_CHECK(f.dataOffset <= size && f.dataLength <= size - f.dataOffset, "data %llu+%llu of %zu bytes",
               static_cast<unsigned long long>(f.dataOffset), static_cast<unsigned long long>(f.dataLength), size);
    const std::string text = DescribeFormat(f);
    // The newline in the searched text ends the number, so a rate of 8000 is not satisfied by a
    // printed 80000.
    FUZZ_CHECK(text.find("Sampling rate: " + std::to_string(f.sampleRate) + "\n") != std::string::npos,
               "description %s", text.c_str());
}

bool Same(const std::optional<PcmFormat>& a, const std::optional<PcmFormat>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both are empty or both are filled here, so an empty a means equal and b can be dereferenced
    // otherwise.
    return !a || (a->type == b->type && a->sampleRate == b->sampleRate && a->channels == b->channels &&
                  a->bitsPerSample == b->bitsPerSample && a->dataOffset == b->dataOffset &&
                  a->dataLength == b->dataLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const ByteReader memory = MemoryReader(data, size);
    const auto wave = ParseWave(memory, size);
    const auto aiff = ParseAiff(memory, size);
    FUZZ_CHECK(!(wave && aiff), "both a WAVE and an AIFF file");
    if (wave)
        CheckFormat(*wave, SoundFileType::Wave, size);
    if (aiff)
        CheckFormat(*aiff, SoundFileType::Aiff, size);

    fuzzsupport::MemoryFile file(data, size);
    const auto fileSize = FileSize(file.File());
    FUZZ_CHECK(fileSize && *fileSize == size, "file size");
    const ByteReader reader = FileReader(file.File());
    // Rejections are compared too: bytes refused from memory must also be refused from the file.
    FUZZ_CHECK(Same(ParseWave(reader, size), wave), "WAVE from the file differs from memory");
    FUZZ_CHECK(Same(ParseAiff(reader, size), aiff), "AIFF from the file differs from memory");
    return 0;
}
