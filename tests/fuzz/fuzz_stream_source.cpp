// The streaming source of continuous play on the files the format readers
// accept: started at offsets taken from the input, restarted in the middle,
// pulled in pieces of any size.  Every start must deliver exactly the data
// from its offset (cut to a whole frame) to the end of the data, in whole
// frames, and its position must say where it is.
//
// Input: the file, then (from the end) whether to lengthen it past the
// reader's ring, the starts and the piece sizes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "FuzzSupport.h"
#include "playback/SoundFormat.h"
#include "playback/StreamSource.h"
#include "wave/WavLayout.h"

using namespace playback;

namespace {

// Pulls until the source is drained, in pieces of `piece` bytes; gives up
// (a finding) when it makes no progress for seconds.
std::vector<uint8_t> PullAll(StreamSource& source, std::size_t piece, std::size_t block)
{
    std::vector<uint8_t> out, buf(piece);
    auto lastProgress = std::chrono::steady_clock::now();
    while (!source.Drained()) {
        const std::size_t n = source.Pull(buf.data(), piece);
        FUZZ_CHECK(n <= piece && n % block == 0, "pulled %zu of %zu bytes, frame %zu", n, piece, block);
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        if (n > 0) {
            lastProgress = std::chrono::steady_clock::now();
        } else {
            FUZZ_CHECK(std::chrono::steady_clock::now() - lastProgress < std::chrono::seconds(5),
                       "the source stalls at %zu bytes", out.size());
            std::this_thread::yield();
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // One input in four: the reader thread is slower to drive than the rest.
    const bool lengthen = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    const bool bigRing = in.ConsumeBool();
    const uint64_t firstOffset = in.ConsumeIntegral<uint32_t>();
    const std::size_t firstPull = in.ConsumeIntegralInRange<std::size_t>(0, 70000);
    const uint64_t secondOffset = in.ConsumeIntegral<uint32_t>();
    const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, 9000);
    std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    if (lengthen) {
        // More than a ring holds, so that the reader thread has work.
        const std::size_t from = bytes.size();
        bytes.resize(from + 80000);
        for (std::size_t i = from; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }

    fuzzsupport::MemoryFile file(bytes);
    const ByteReader reader = FileReader(file.File());
    auto format = ParseWave(reader, bytes.size());
    if (!format)
        format = ParseAiff(reader, bytes.size());
    if (!format)
        return 0;
    StreamSource source(file.File(), *format, bigRing ? 2 * StreamSource::kChunk : StreamSource::kChunk);
    FUZZ_CHECK(source.Ok(), "no ring");
    // Offsets and positions count the bytes handed out: the file's own, or
    // 16-bit samples converted from other sizes.
    const PcmFormat& out = source.Format();
    const std::size_t block = static_cast<std::size_t>(out.BlockAlign());
    const std::size_t storedBlock = static_cast<std::size_t>(format->BlockAlign());
    FUZZ_CHECK(out.dataLength / block == format->dataLength / storedBlock, "frames handed out");
    auto expectedStart = [&](uint64_t offset) {
        offset = std::min(offset, out.dataLength);
        return offset - offset % block;
    };
    // The bytes from a start to the end of the data, as handed out.
    auto expectedBytes = [&](uint64_t start) {
        const std::size_t frame = static_cast<std::size_t>(start / block);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(format->dataOffset + frame * storedBlock);
        const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(format->dataOffset + format->dataLength);
        if (block == storedBlock)
            return std::vector<uint8_t>(first, last);
        const std::size_t samples = static_cast<std::size_t>(last - first) / (storedBlock / out.channels);
        std::vector<int16_t> values(samples);
        wavfile::ConvertToInt16(EncodingOf(*format), &*first, samples, values.data());
        std::vector<uint8_t> le(2 * samples);
        for (std::size_t i = 0; i < samples; ++i) {
            le[2 * i] = static_cast<uint8_t>(values[i] & 0xff);
            le[2 * i + 1] = static_cast<uint8_t>((values[i] >> 8) & 0xff);
        }
        return le;
    };

    const uint64_t offsets[2] = {firstOffset % (out.dataLength + 2 * block + 1),
                                 secondOffset % (out.dataLength + 2 * block + 1)};
    for (int round = 0; round < 2; ++round) {
        const uint64_t start = expectedStart(offsets[round]);
        source.Start(offsets[round]);
        FUZZ_CHECK(source.Position() == start, "position %llu after a start at %llu",
                   static_cast<unsigned long long>(source.Position()), static_cast<unsigned long long>(start));
        if (round == 0 && firstPull > 0) {
            // Taken while the reader may still be filling, then a restart.
            std::vector<uint8_t> some(firstPull);
            const std::size_t n = source.Pull(some.data(), some.size());
            FUZZ_CHECK(n % block == 0 && source.Position() == start + n, "position after a first pull");
            source.Start(offsets[round]);
            FUZZ_CHECK(source.Position() == start, "position after a restart");
        }
        // The device always asks for a whole frame at least.
        const std::vector<uint8_t> got = PullAll(source, std::max(piece, block), block);
        const std::vector<uint8_t> expected = expectedBytes(start);
        FUZZ_CHECK(got == expected, "delivered %zu bytes, the data from the offset holds %zu", got.size(),
                   expected.size());
        FUZZ_CHECK(source.Position() == out.dataLength, "position at the end");
    }
    source.Halt();
    return 0;
}
