// The WAV chunk walk, the sample conversion and the whole reader on
// arbitrary bytes.  The input is the file.  The header walk from memory and
// CWavPara::ReadWave on the same bytes (an in-memory file) must agree, the
// samples read must be the converted samples of the file, and continuous
// play must open exactly what the reader reads (at rates a device plays).
//
// Build and run by hand:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/fuzz_wav_chunks.cpp wave/WavLayout.cpp wave/CWavPara.cpp \
//     wave/RegularFile.cpp playback/SoundFormat.cpp -o /tmp/fuzz_wav_chunks
//   /tmp/fuzz_wav_chunks -max_total_time=30 tests/fuzz/corpus/wav_chunks
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "playback/SoundFormat.h"
#include "wave/CWavPara.h"
#include "wave/WavLayout.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// One in-memory file for the whole run, rewritten for every input.
int MemoryFile()
{
    static const int fd = memfd_create("fuzz_wav_chunks", 0);
    return fd;
}

bool Store(const uint8_t* data, size_t size)
{
    const int fd = MemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wavfile::WavHeader header = wavfile::ParseWavHeader(wavfile::MemoryReader(data, size), size);
    Check(header.result == 0 || header.result == 2 || header.result == 4 || header.result == 5);
    Check(header.ok() == (header.problem == wavfile::WavProblem::None));
    Check(header.ok() == header.Describe().empty());

    uint64_t bytes = 0;
    int32_t block = 0;
    if (header.ok()) {
        const wavfile::WavLayout& layout = header.layout;
        Check(layout.channels == 1 || layout.channels == 2);
        block = layout.BlockAlign();
        bytes = wavfile::DataBytes(layout, size);
        Check(bytes % static_cast<uint64_t>(block) == 0);
        Check(bytes == 0 || layout.dataOffset + bytes <= size);
    }

    // Continuous play opens what the reader reads, where a device can play it.
    const auto played = playback::ParseWave(playback::MemoryReader(data, size), size);
    if (played)
        Check(header.ok() && played->dataLength == bytes);
    else if (header.ok())
        Check(header.layout.sampleFreq < 1 || header.layout.sampleFreq > 384000);

    if (!Store(data, size))
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", MemoryFile());
    CWavPara wave;
    const int result = wave.ReadWave(path);
    Check(result == header.result);
    Check((result == 0) == wave.m_readFailure.empty());
    if (result != 0) {
        Check(wave.m_totalLength == 0);
        return 0;
    }
    const uint64_t positions = std::min<uint64_t>(bytes / static_cast<uint64_t>(block), INT32_MAX);
    Check(wave.m_totalLength == static_cast<int32_t>(positions));
    Check(wave.m_quantBit == 16);

    // The first samples read are the file's samples, converted.
    const int channels = wave.m_channelCount;
    const size_t count = std::min<size_t>(static_cast<size_t>(positions), 4096);
    std::vector<int16_t> expected(count * static_cast<size_t>(channels));
    wavfile::ConvertToInt16(wave.m_layout.encoding, data + wave.m_layout.dataOffset, expected.size(), expected.data());
    for (size_t j = 0; j < count; ++j)
        for (int c = 0; c < channels; ++c)
            Check(wave.m_cache[c][j] == expected[j * channels + c]);
    wave.LoadSection16();
    for (size_t j = 0; j < std::min<size_t>(count, static_cast<size_t>(wave.m_sectionLength)); ++j)
        Check(wave.m_sectionSamples16[j] == expected[j * channels]);
    return 0;
}
