// ReadWave on arbitrary bytes, then sections loaded from several starts and
// a display range.  The result code, the header values, the cache, the
// overview, the peaks and every section are checked against the bytes.
//
// Input: the WAV file, followed by the set-up this run uses (taken from the
// end): section limit, a small cache length (so that sections move the
// cache block even in a tiny file), section starts and a display range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "FuzzSupport.h"
#include "wave/CWavPara.h"

using fuzzsupport::LE16;
using fuzzsupport::LE32;

namespace {

// What the canonical 44-byte layout says about these bytes.
struct Expected {
    int result = 2;
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bits = 0;
    int32_t total = 0;
};

Expected ReadHeader(const std::vector<uint8_t>& f)
{
    Expected e;
    const std::size_t n = f.size();
    if (n < 8 || std::memcmp(f.data(), "RIFF", 4) != 0)
        return e;
    if (n < 12 || std::memcmp(f.data() + 8, "WAVE", 4) != 0)
        return e;
    if (n < 16 || std::memcmp(f.data() + 12, "fmt", 3) != 0)
        return e;
    if (n < 24)
        return e;
    const int channels = LE16(f.data() + 22);
    if (channels != 1 && channels != 2) {
        e.result = 4;
        return e;
    }
    e.channels = channels;
    if (n < 28)
        return e;
    e.rate = static_cast<int32_t>(LE32(f.data() + 24));
    if (n < 36)
        return e;
    e.bits = LE16(f.data() + 34);
    if (e.bits != 16) {
        e.result = 5;
        return e;
    }
    if (n < 44 || std::memcmp(f.data() + 36, "data", 4) != 0)
        return e;
    const uint64_t promised = LE32(f.data() + 40);
    const uint64_t present = std::min<uint64_t>(promised, n - 44);
    e.total = static_cast<int32_t>(present / (2 * channels));
    e.result = 0;
    return e;
}

int16_t Sample(const std::vector<uint8_t>& f, int channels, int64_t position, int channel)
{
    const std::size_t at = 44 + (static_cast<std::size_t>(position) * channels + channel) * 2;
    return static_cast<int16_t>(LE16(f.data() + at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int32_t sectionLimit = in.ConsumeIntegralInRange<int32_t>(-4, 3000);
    const bool smallCache = in.ConsumeBool();
    const int32_t cacheLength = in.ConsumeIntegralInRange<int32_t>(1, 2048);
    const int starts = in.ConsumeIntegralInRange<int>(0, 4);
    uint32_t startPicks[4];
    for (uint32_t& p : startPicks)
        p = in.ConsumeIntegral<uint32_t>();
    const int32_t lowHz = in.ConsumeIntegral<int32_t>();
    const int32_t highHz = in.ConsumeIntegral<int32_t>();
    const double lowDb = in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    const double highDb = in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    const bool readBefore = in.ConsumeBool();
    const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();

    const Expected e = ReadHeader(file);
    fuzzsupport::MemoryFile memory(file);
    CWavPara wave(sectionLimit);
    if (smallCache)
        wave.m_cacheLength = cacheLength;
    if (readBefore) {
        // The object held a stereo recording before: the new read replaces it.
        std::vector<uint8_t> stereo(44 + 40, 0x11);
        const auto header = MakeWavHeader(8000, 16, 20);
        std::copy(header.begin(), header.end(), stereo.begin());
        stereo[22] = 2;
        stereo[32] = 4;
        fuzzsupport::MemoryFile earlier(stereo);
        FUZZ_CHECK(wave.ReadWave(earlier.Path()) == 0 && wave.m_channelCount == 2, "the earlier recording");
    }
    const int result = wave.ReadWave(memory.Path());

    FUZZ_CHECK(result == e.result, "result %d, the header says %d", result, e.result);
    if (result != 0) {
        FUZZ_CHECK(wave.m_totalLength == 0 && wave.m_sectionLength == 0 && !wave.m_sectionSamples,
                   "a failed read keeps data");
        if (result == 4)
            FUZZ_CHECK(wave.m_channelCount == (readBefore ? 2 : 1), "channel count %d stored on result 4",
                       wave.m_channelCount);
        if (result == 5)
            FUZZ_CHECK(wave.m_sampleFreq == e.rate && wave.m_quantBit == e.bits, "header values of result 5");
        wave.LoadSection();
        wave.LoadSection16();
        FUZZ_CHECK(wave.SetDisplayRange(0, 1000, -100.0, 0.0) == (wave.m_sampleFreq == 0 ? 3 : 0),
                   "display range after a failed read");
        return 0;
    }

    const int channels = e.channels;
    const int32_t total = e.total;
    FUZZ_CHECK(wave.m_channelCount == channels && wave.m_sampleFreq == e.rate && wave.m_quantBit == 16,
               "header values");
    FUZZ_CHECK(wave.m_totalLength == total, "total %d, expected %d", wave.m_totalLength, total);
    // A section limit beyond one cache block is cut to the block.
    const int32_t limit = std::min(sectionLimit, wave.m_cacheLength);
    FUZZ_CHECK(wave.m_sectionLimit == limit, "section limit %d, expected %d", wave.m_sectionLimit, limit);
    const int32_t section = std::max(std::min(limit, total), 0);
    FUZZ_CHECK(wave.m_sectionLength == section, "section %d, expected %d", wave.m_sectionLength, section);
    const int32_t step = total / 1323000 + 1;
    FUZZ_CHECK(wave.m_overviewStep == step && wave.m_overviewLength == total / step, "overview size");
    FUZZ_CHECK(wave.m_cacheStart == 0 && wave.m_path == memory.Path(), "cache start and path");

    // Cache, overview and peaks.
    const int32_t cached = std::min(wave.m_cacheLength, total);
    for (int c = 0; c < channels; ++c)
        for (int32_t i = 0; i < cached; ++i)
            FUZZ_CHECK(wave.m_cache[c][i] == Sample(file, channels, i, c), "cache[%d][%d]", c, i);
    for (int c = 0; c < channels; ++c)
        for (int32_t i = 0; i < wave.m_overviewLength; ++i)
            FUZZ_CHECK(wave.m_overview[c][i] == Sample(file, channels, int64_t{i} * step, c), "overview[%d][%d]",
                       c, i);
    if (total > 0) {
        int16_t high[2] = {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::min()};
        int16_t low[2] = {std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::max()};
        for (int32_t j = 0; j < total; ++j)
            for (int c = 0; c < channels; ++c) {
                high[c] = std::max(high[c], Sample(file, channels, j, c));
                low[c] = std::min(low[c], Sample(file, channels, j, c));
            }
        FUZZ_CHECK(wave.m_peak[0] == high[0] && wave.m_peak[1] == low[0], "channel-1 peaks");
        if (channels == 2)
            FUZZ_CHECK(wave.m_peak[2] == high[0] && wave.m_peak[3] == low[0] && wave.m_peak[4] == high[1] &&
                           wave.m_peak[5] == low[1],
                       "stereo peaks");
    }

    // Sections from the start, the end and places chosen by the input.
    const int32_t lastStart = total - section;
    for (int k = -2; k < starts; ++k) {
        const int32_t start = k == -2 ? 0 : k == -1 ? lastStart : static_cast<int32_t>(startPicks[k] % (lastStart + 1u));
        wave.m_sectionStart = start;
        if (k % 2 == 0)
            wave.LoadSection16();
        else
            wave.LoadSection();
        wave.LoadSection();
        wave.LoadSection16();
        FUZZ_CHECK(wave.m_cacheStart >= 0 && wave.m_cacheStart <= std::max(0, total - wave.m_cacheLength),
                   "cache start %d", wave.m_cacheStart);
        for (int32_t i = 0; i < section; ++i) {
            const int16_t s = Sample(file, channels, start + i, 0);
            FUZZ_CHECK(wave.m_sectionSamples[i] == s && wave.m_sectionSamples16[i] == s,
                       "section sample %d of the section at %d", i, start);
        }
    }

    // The display range: the corrections of the parameter checks.
    const int rangeResult = wave.SetDisplayRange(lowHz, highHz, lowDb, highDb);
    FUZZ_CHECK(rangeResult == (e.rate == 0 ? 3 : 0), "display range result %d", rangeResult);
    if (rangeResult == 0) {
        const int32_t nyquist = e.rate / 2;
        int32_t lo = lowHz < 0 || lowHz > nyquist ? 0 : lowHz;
        const int32_t hi = highHz < 0 || highHz > nyquist ? nyquist : highHz;
        if (hi < lo)
            lo = 0;
        const double dbHigh = std::min(highDb, 0.0);
        const double dbLow = lowDb > dbHigh ? lowDb - 200.0 : lowDb;
        FUZZ_CHECK(wave.m_freqLow == lo && wave.m_freqHigh == hi && wave.m_dBLow == dbLow && wave.m_dBHigh == dbHigh,
                   "display range %d..%d %g..%g", wave.m_freqLow, wave.m_freqHigh, wave.m_dBLow, wave.m_dBHigh);
    }
    return 0;
}
