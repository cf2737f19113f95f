// ReadWave on arbitrary bytes, then sections loaded from several starts and
// a display range.  The result code, the header values, the cache, the
// overview, the peaks and every section are checked against the bytes as
// the header walk places them.
//
// Input: the WAV file, followed by the set-up this run uses (taken from the
// end): section limit, a small cache length (so that sections move the
// cache block even in a tiny file), section starts and a display range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "FuzzSupport.h"
#include "wave/CWavPara.h"
#include "wave/WavLayout.h"

using fuzzsupport::LE16;
using fuzzsupport::LE32;

namespace {

// What the header walk says about these bytes (the walk itself is checked
// against the file by fuzz_wav_chunks); the reader must load exactly that.
struct Expected {
    int result = 2;
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bits = 0;
    int32_t total = 0;
    wavfile::WavLayout layout;
};

Expected ReadHeader(const std::vector<uint8_t>& f)
{
    Expected e;
    const wavfile::WavHeader h = wavfile::ParseWavHeader(wavfile::MemoryReader(f.data(), f.size()), f.size());
    e.result = h.result;
    e.layout = h.layout;
    e.channels = h.layout.channels;
    e.rate = h.layout.sampleFreq;
    e.bits = h.layout.bitsPerSample;
    if (h.ok())
        e.total = static_cast<int32_t>(wavfile::DataBytes(h.layout, f.size()) / h.layout.BlockAlign());
    return e;
}

// Sample `position` of a channel, converted to 16 bits as the reader does.
int16_t Sample(const std::vector<uint8_t>& f, const wavfile::WavLayout& layout, int64_t position, int channel)
{
    const int bytes = wavfile::BytesPerSample(layout.encoding);
    const std::size_t at =
        layout.dataOffset + (static_cast<std::size_t>(position) * layout.channels + channel) * bytes;
    int16_t value = 0;
    wavfile::ConvertToInt16(layout.encoding, f.data() + at, 1, &value);
    return value;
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
            FUZZ_CHECK(wave.m_cache[c][i] == Sample(file, e.layout, i, c), "cache[%d][%d]", c, i);
    for (int c = 0; c < channels; ++c)
        for (int32_t i = 0; i < wave.m_overviewLength; ++i)
            FUZZ_CHECK(wave.m_overview[c][i] == Sample(file, e.layout, int64_t{i} * step, c), "overview[%d][%d]",
                       c, i);
    if (total > 0) {
        int16_t high[2] = {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::min()};
        int16_t low[2] = {std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::max()};
        for (int32_t j = 0; j < total; ++j)
            for (int c = 0; c < channels; ++c) {
                high[c] = std::max(high[c], Sample(file, e.layout, j, c));
                low[c] = std::min(low[c], Sample(file, e.layout, j, c));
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
            const int16_t s = Sample(file, e.layout, start + i, 0);
            FUZZ_CHECK(wave.m_sectionSamples[i] == s && wave.m_sectionSamples16[i] == s,
                       "section sample %d of the section at %d", i, start);
        }
    }

    // A read for sections only: the same lengths, no overview or peaks, and
    // the same samples converted straight from the cache into a frame (an
    // empty file has none to copy).
    CWavPara sections(sectionLimit);
    if (smallCache)
        sections.m_cacheLength = cacheLength;
    sections.m_sectionsOnly = true;
    FUZZ_CHECK(sections.ReadWave(memory.Path()) == 0, "sections-only read of a readable file");
    FUZZ_CHECK(sections.m_totalLength == total && sections.m_sectionLength == section &&
                   sections.m_overviewLength == 0 && sections.m_peak == (std::array<int16_t, 6>{}),
               "sections-only lengths");
    std::vector<double> frame(static_cast<std::size_t>(section) + 1, -99999.0);
    for (int k = -1; total > 0 && k < starts; ++k) {
        const int32_t start = k == -1 ? lastStart : static_cast<int32_t>(startPicks[k] % (lastStart + 1u));
        const int32_t from = k == -1 ? 0 : static_cast<int32_t>((startPicks[k] >> 8) % (section + 1u));
        const int32_t count = section - from;
        sections.m_sectionStart = start;
        FUZZ_CHECK(!sections.CopySection(from, count + 1, frame.data()) && !sections.CopySection(-1, 1, frame.data()),
                   "a copy beyond the section is refused");
        FUZZ_CHECK(frame[0] == -99999.0, "a refused copy writes nothing");
        FUZZ_CHECK(sections.CopySection(from, count, frame.data()), "copy of %d from %d at %d", count, from, start);
        for (int32_t i = 0; i < count; ++i)
            FUZZ_CHECK(frame[i] == Sample(file, e.layout, start + from + i, 0), "frame sample %d at %d", i, start);
        frame[0] = -99999.0;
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
