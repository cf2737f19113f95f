// CWavPara: reading the canonical 44-byte WAV layout into a sample cache, an
// overview and peaks in one pass, and serving sections from the cache.
#include "wave/CWavPara.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

#include "analysis/ParallelFor.h"
#include "wave/RegularFile.h"
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// One tenth of the cache length: the overview never holds more than about
// this many positions.
constexpr int32_t kOverviewTarget = CWavPara::kCacheLength / 10;

[[maybe_unused]] uint16_t LoadLE16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = static_cast<uint16_t>((v >> 8) | (v << 8));
    return v;
}

void StoreLE16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFFu);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void StoreLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFFu);
}

// Size of an open file in bytes.
std::optional<uint64_t> OpenFileSize(std::FILE* f)
{
    struct stat st{};
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

// Reads bytes of an open file at an offset (for the header walk).
wavfile::ByteReader FileReader(std::FILE* f)
{
    return [f](uint64_t offset, void* buf, size_t n) -> size_t {
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
            fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0)
            return 0;
        return std::fread(buf, 1, n, f);
    };
}

// Turns little-endian 16-bit values read from disk into native order.
// Compiles to nothing on a little-endian machine.
void ToNativeOrder(int16_t* values, size_t count)
{
    if constexpr (std::endian::native != std::endian::little) {
        auto* bytes = reinterpret_cast<unsigned char*>(values);
        for (size_t i = 0; i < count; ++i) {
            const uint16_t v = LoadLE16(bytes + 2 * i);
            std::memcpy(bytes + 2 * i, &v, sizeof v);
        }
    } else {
        (void)values;
        (void)count;
    }
}

// Largest and smallest value per lane over a run of values; value i belongs
// to lane i % kLanes.  kLanes is even, so for interleaved stereo the even
// lanes hold channel 1 and the odd lanes channel 2.  The accumulators are
// vectors of 8 lanes (GCC/Clang vector extension): the loop becomes packed
// 16-bit max/min instructions without branches.
constexpr int kLanes = 32;
typedef int16_t I16x8 __attribute__((vector_size(16)));
constexpr int kVectors = kLanes / 8;

struct LaneExtremes {
    I16x8 max[kVectors];
    I16x8 min[kVectors];
    LaneExtremes()
    {
        for (int a = 0; a < kVectors; ++a) {
            max[a] = I16x8{} + std::numeric_limits<int16_t>::min();
            min[a] = I16x8{} + std::numeric_limits<int16_t>::max();
        }
    }
    void Update(const int16_t* v, size_t count)
    {
        I16x8 hi[kVectors], lo[kVectors];
        for (int a = 0; a < kVectors; ++a) {
            hi[a] = max[a];
            lo[a] = min[a];
        }
        size_t i = 0;
        for (; i + kLanes <= count; i += kLanes)
            for (int a = 0; a < kVectors; ++a) {
                I16x8 x;
                std::memcpy(&x, v + i + 8 * a, sizeof x);
                hi[a] = hi[a] > x ? hi[a] : x;
                lo[a] = lo[a] < x ? lo[a] : x;
            }
        if (i < count) {  // the last values, lane by lane
            int16_t h[kLanes], l[kLanes];
            std::memcpy(h, hi, sizeof h);
            std::memcpy(l, lo, sizeof l);
            for (int k = 0; i < count; ++i, ++k) {
                h[k] = std::max(h[k], v[i]);
                l[k] = std::min(l[k], v[i]);
            }
            std::memcpy(hi, h, sizeof h);
            std::memcpy(lo, l, sizeof l);
        }
        for (int a = 0; a < kVectors; ++a) {
            max[a] = hi[a];
            min[a] = lo[a];
        }
    }
    // Extremes of channel `c` (0-based) of a file with `channels` channels.
    void Channel(int c, int channels, int16_t& high, int16_t& low) const
    {
        int16_t h[kLanes], l[kLanes];
        std::memcpy(h, max, sizeof h);
        std::memcpy(l, min, sizeof l);
        high = std::numeric_limits<int16_t>::min();
        low = std::numeric_limits<int16_t>::max();
        for (int k = c; k < kLanes; k += channels) {
            high = std::max(high, h[k]);
            low = std::min(low, l[k]);
        }
    }
};


}  // namespace

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Maps the pages of [first, last) (page-aligned).  The kernel zeroes every
// fresh page, which for tens of megabytes takes tens of milliseconds on a
// virtual machine, so large ranges are split into 2 MiB-aligned pieces
// mapped by several threads of the pool at once.
void PopulatePages(uintptr_t first, uintptr_t last)
{
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    constexpr uintptr_t kPieceMinimum = uintptr_t{4} << 20;
    const uintptr_t bytes = last - first;
    const int pieces = static_cast<int>(std::min<uintptr_t>(AllCores(), bytes / kPieceMinimum));
    if (pieces <= 1) {
        madvise(reinterpret_cast<void*>(first), bytes, MADV_POPULATE_WRITE);
        return;
    }
    std::vector<uintptr_t> bounds(pieces + 1);
    bounds[0] = first;
    bounds[pieces] = last;
    for (int i = 1; i < pieces; ++i)
        bounds[i] = (first + bytes / pieces * i) & ~(kHuge - 1);
    ParallelChunks(static_cast<std::size_t>(pieces), pieces, [&](int part, std::size_t, std::size_t) {
        madvise(reinterpret_cast<void*>(bounds[part]), bounds[part + 1] - bounds[part], MADV_POPULATE_WRITE);
    });
}
#endif

}  // namespace

// Asks the kernel to back
// its 2 MiB-aligned interior with huge pages and to map all its pages ahead
// of the filling.  Fresh memory otherwise costs one page fault per 4 KiB
// page, which on a virtual machine takes longer than reading the file.  Both
// are hints that change no contents (ignored where unsupported).
void PrepareForFilling(const void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kMinimum = size_t{1} << 18;
    if (bytes < kMinimum)
        return;
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (start + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = start & ~(page - 1);
    const uintptr_t last = (start + bytes + page - 1) & ~(page - 1);
    PopulatePages(first, last);
#endif
#else
    (void)p;
    (void)bytes;
#endif
}


// State of the one pass of ReadWave: overview entries stored so far and the
// per-lane extremes.
struct CWavPara::PassState {
    int32_t overviewCount = 0;
    LaneExtremes extremes;
};

CWavPara::CWavPara() = default;

CWavPara::CWavPara(int32_t sectionLimit) : m_sectionLimit(sectionLimit) {}

CWavPara::~CWavPara() = default;

void CWavPara::ReleaseData()
{
    m_sectionSamples.reset();
    m_sectionSamples16.reset();
    m_cache[0].reset();
    m_cache[1].reset();
    m_overview[0].reset();
    m_overview[1].reset();
    m_readBuffer.reset();
    m_rawBuffer.reset();
    m_readBufferSize = 0;
    m_peak = {};
    m_totalLength = 0;
    m_sectionLength = 0;
    m_overviewLength = 0;
    m_overviewStep = 1;
    m_cacheStart = 0;
}

int CWavPara::ReadWave(const std::string& path)
{
    // Step 1.  A file still open from an earlier read is closed; the data of
    // that read goes with it, so a failed read leaves m_totalLength 0.
    m_file.reset();
    ReleaseData();
    m_layout = {};
    m_readFailure.clear();

    // Only a regular file is opened, and without waiting: a named pipe or a
    // device would otherwise block the program.
    fileio::OpenedFile opened = fileio::OpenRegularFile(path);
    if (!opened.file) {
        m_readFailure = opened.problem;
        return 2;
    }
    m_file.reset(opened.file.release());
    std::FILE* f = m_file.get();

    // Steps 2-9: the header, found by walking the chunks unless it is the
    // canonical 44-byte one.
    const std::optional<uint64_t> size = OpenFileSize(f);
    if (!size) {
        m_readFailure = "cannot tell the size of the file";
        return 2;
    }
    const uint64_t fileSize = *size;
    const wavfile::WavHeader header = wavfile::ParseWavHeader(FileReader(f), fileSize);
    // Like the header values read before a refusal, they stay (a channel
    // count other than 1 or 2 is never stored).
    if (header.haveFormat) {
        m_channelCount = header.layout.channels;
        m_sampleFreq = header.layout.sampleFreq;
        m_quantBit = header.layout.bitsPerSample;
    }
    if (!header.ok()) {
        m_readFailure = header.Describe();
        return header.result;
    }
    m_layout = header.layout;
    m_quantBit = 16;  // the samples are held as 16-bit values whatever the file stores
    const int channels = m_channelCount;
    const int blockAlign = m_layout.BlockAlign();

    // The total length counts the whole positions actually present: a data
    // size that promises more than the file holds is cut to the file.
    const int64_t positions = std::min<int64_t>(
        static_cast<int64_t>(wavfile::DataBytes(m_layout, fileSize) / static_cast<uint64_t>(blockAlign)),
        std::numeric_limits<int32_t>::max());
    const int32_t total = static_cast<int32_t>(positions);
    // Entries beyond the file are never read, so the arrays of one block hold
    // at most the whole file; m_cacheLength keeps driving the block arithmetic.
    const int32_t blockPositions = std::min(m_cacheLength, total);

    // Step 10.  The block is read in chunks of kReadChunk positions through
    // m_readBuffer (a buffer that stays in the processor cache), so a read
    // costs about one pass over the file's bytes.
    const int32_t bufferPositions = std::min(kReadChunk, total);
    try {
        m_readBuffer = std::make_unique_for_overwrite<int16_t[]>(static_cast<size_t>(bufferPositions) * channels);
        m_readBufferSize = bufferPositions * channels * 2;
        if (m_layout.encoding != wavfile::SampleEncoding::Int16)
            m_rawBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bufferPositions) * blockAlign);
    } catch (const std::bad_alloc&) {
        ReleaseData();
        m_readFailure = "out of memory";
        return 2;
    }

    // Step 11.  A section is always served from one cache block, so it is
    // never longer than a block (only a memo file can ask for more).
    m_sectionLimit = std::min(m_sectionLimit, m_cacheLength);
    const int32_t sectionLength = std::max(std::min(m_sectionLimit, total), 0);
    const int32_t step = total / kOverviewTarget + 1;
    const int32_t overviewLength = m_sectionsOnly ? 0 : total / step;

    // Step 12.
    try {
        m_sectionSamples = std::make_unique_for_overwrite<double[]>(sectionLength);
        m_sectionSamples16 = std::make_unique_for_overwrite<int16_t[]>(sectionLength);
        for (int c = 0; c < 2; ++c) {
            m_overview[c] = std::make_unique_for_overwrite<int16_t[]>(overviewLength);
            m_cache[c] = std::make_unique_for_overwrite<int16_t[]>(blockPositions);
        }
    } catch (const std::bad_alloc&) {
        ReleaseData();
        m_readFailure = "out of memory";
        return 1;
    }
    // Only the arrays that this read fills (not channel 2 of a mono file, nor
    // the 16-bit section filled on request).
    // Reading sections only, the double section is filled on request, if
    // ever (a tool may convert straight from the cache).
    if (!m_sectionsOnly)
        PrepareForFilling(m_sectionSamples.get(), sizeof(double) * sectionLength);
    for (int c = 0; c < channels; ++c) {
        PrepareForFilling(m_cache[c].get(), sizeof(int16_t) * blockPositions);
        PrepareForFilling(m_overview[c].get(), sizeof(int16_t) * overviewLength);
    }
    m_totalLength = total;
    m_sectionLength = sectionLength;
    m_overviewStep = step;
    m_overviewLength = overviewLength;
    m_cacheStart = 0;

    // Step 13: one pass over the file; the first block goes into the cache,
    // every chunk updates the overview and the peaks.  Reading sections
    // only, just the first block is read.
    PassState pass;
    ReadPositions(0, m_sectionsOnly ? blockPositions : total, m_sectionsOnly ? nullptr : &pass);
    if (total > 0 && !m_sectionsOnly) {
        if (channels == 2) {
            pass.extremes.Channel(0, 2, m_peak[2], m_peak[3]);
            pass.extremes.Channel(1, 2, m_peak[4], m_peak[5]);
            m_peak[0] = m_peak[2];
            m_peak[1] = m_peak[3];
        } else {
            pass.extremes.Channel(0, 1, m_peak[0], m_peak[1]);
        }
    }

    // Step 14.
    try {
        m_path = path;
        m_pathSize = static_cast<int32_t>(path.size() + 1);
    } catch (const std::bad_alloc&) {
        ReleaseData();
        m_pathSize = 0;
        m_readFailure = "out of memory";
        return 1;
    }
    return 0;
}

void CWavPara::ReadPositions(int64_t first, int64_t count, PassState* pass)
{
    const int channels = m_channelCount;
    const int64_t cacheEnd = static_cast<int64_t>(m_cacheStart) + std::min(m_cacheLength, m_totalLength);
    const int blockAlign = m_layout.BlockAlign();
    const bool converted = m_layout.encoding != wavfile::SampleEncoding::Int16;
    std::FILE* f = m_file.get();
    bool positioned = f && fseeko(f, static_cast<off_t>(m_layout.dataOffset) + static_cast<off_t>(blockAlign) * first,
                                  SEEK_SET) == 0;
    for (int64_t j = first; j < first + count;) {
        // A chunk never straddles the end of the cached block.
        int64_t n = std::min<int64_t>(kReadChunk, first + count - j);
        const bool inCache = j >= m_cacheStart && j < cacheEnd;
        if (inCache)
            n = std::min(n, cacheEnd - j);
        const size_t values = static_cast<size_t>(n) * channels;

        // Read into the small buffer, which stays in the processor cache for
        // the copies and scans below (reading straight into the large cache
        // arrays measured slower: the scans then fetch the data from memory).
        int16_t* buf = m_readBuffer.get();
        size_t got = 0;
        if (!converted) {
            got = positioned ? std::fread(buf, sizeof(int16_t), values, f) : 0;
            ToNativeOrder(buf, got);
        } else if (positioned) {
            // Other sample sizes: the stored bytes, then 16-bit values.
            const int bytesPerSample = wavfile::BytesPerSample(m_layout.encoding);
            got = std::fread(m_rawBuffer.get(), static_cast<size_t>(bytesPerSample), values, f);
            wavfile::ConvertToInt16(m_layout.encoding, m_rawBuffer.get(), got, buf);
        }
        if (got < values) {  // the file shrank or failed: the rest reads as 0
            std::fill(buf + got, buf + values, int16_t{0});
            positioned = false;
        }

        if (inCache) {
            int16_t* c0 = m_cache[0].get() + (j - m_cacheStart);
            if (channels == 1) {
                std::memcpy(c0, buf, values * sizeof(int16_t));
            } else {
                int16_t* c1 = m_cache[1].get() + (j - m_cacheStart);
                for (int64_t i = 0; i < n; ++i) {
                    c0[i] = buf[2 * i];
                    c1[i] = buf[2 * i + 1];
                }
            }
        }
        if (pass) {
            // Overview: the positions in this chunk that are multiples of the step.
            const int64_t step = m_overviewStep;
            const int64_t next = static_cast<int64_t>(pass->overviewCount) * step;
            if (next < j + n && pass->overviewCount < m_overviewLength) {
                const int64_t picks = std::min<int64_t>((j + n - next + step - 1) / step,
                                                        m_overviewLength - pass->overviewCount);
                const int16_t* src = buf + (next - j) * channels;
                const int64_t stride = step * channels;
                int16_t* o0 = m_overview[0].get() + pass->overviewCount;
                for (int64_t i = 0; i < picks; ++i)
                    o0[i] = src[i * stride];
                if (channels == 2) {
                    int16_t* o1 = m_overview[1].get() + pass->overviewCount;
                    for (int64_t i = 0; i < picks; ++i)
                        o1[i] = src[i * stride + 1];
                }
                pass->overviewCount += static_cast<int32_t>(picks);
            }
            pass->extremes.Update(buf, values);
        }
        j += n;
    }
}

void CWavPara::EnsureSectionCached()
{
    if (m_cacheLength >= m_totalLength)
        return;  // the whole file is cached from 0
    const int64_t sectionEnd = static_cast<int64_t>(m_sectionStart) + m_sectionLength;
    const int64_t cacheEnd = static_cast<int64_t>(m_cacheStart) + m_cacheLength;
    if (m_sectionStart >= m_cacheStart && sectionEnd <= cacheEnd)
        return;
    int32_t start = m_sectionStart - m_cacheLength / 2;
    // A section longer than half a block would reach past the end of a
    // block centred on its start: the block then ends where it ends.
    if (static_cast<int64_t>(start) + m_cacheLength < sectionEnd)
        start = static_cast<int32_t>(sectionEnd - m_cacheLength);
    if (start < 0)
        start = 0;
    if (start > m_totalLength - m_cacheLength)
        start = m_totalLength - m_cacheLength;
    m_cacheStart = start;
    ReadPositions(start, m_cacheLength, nullptr);
}

namespace {
// The section must lie inside the file and, after a move, inside the cache.
bool SectionInCache(const CWavPara& w)
{
    if (!w.m_cache[0] || w.m_sectionStart < 0 ||
        static_cast<int64_t>(w.m_sectionStart) + w.m_sectionLength > w.m_totalLength)
        return false;
    return w.m_sectionStart >= w.m_cacheStart &&
           static_cast<int64_t>(w.m_sectionStart) + w.m_sectionLength <=
               static_cast<int64_t>(w.m_cacheStart) + std::min(w.m_cacheLength, w.m_totalLength);
}
}  // namespace

void CWavPara::LoadSection()
{
    if (m_totalLength <= 0 || !m_sectionSamples)
        return;
    [[maybe_unused]] const bool copied = CopySection(0, m_sectionLength, m_sectionSamples.get());
    assert(copied && "CWavPara::LoadSection: section outside the file");
}

bool CWavPara::CopySection(int32_t from, int32_t count, double* out)
{
    if (m_totalLength <= 0 || from < 0 || count < 0 || from > m_sectionLength - count)
        return false;
    EnsureSectionCached();
    if (!SectionInCache(*this))
        return false;
    const int16_t* src = m_cache[0].get() + (m_sectionStart - m_cacheStart) + from;
    for (int32_t i = 0; i < count; ++i)
        out[i] = src[i];
    return true;
}

void CWavPara::LoadSection16()
{
    if (m_totalLength <= 0 || !m_sectionSamples16)
        return;
    EnsureSectionCached();
    assert(SectionInCache(*this) && "CWavPara::LoadSection16: section outside the file");
    if (!SectionInCache(*this))
        return;
    const int16_t* src = m_cache[0].get() + (m_sectionStart - m_cacheStart);
    std::memcpy(m_sectionSamples16.get(), src, static_cast<size_t>(m_sectionLength) * sizeof(int16_t));
}

int CWavPara::SetDisplayRange(int32_t lowHz, int32_t highHz, double lowDb, double highDb)
{
    if (m_sampleFreq == 0)
        return 3;
    const int32_t nyquist = m_sampleFreq / 2;
    if (lowHz < 0 || lowHz > nyquist)
        lowHz = 0;
    if (highHz < 0 || highHz > nyquist)
        highHz = nyquist;
    if (highHz < lowHz)
        lowHz = 0;
    if (highDb > 0.0)
        highDb = 0.0;
    if (lowDb > highDb)
        lowDb -= 200.0;
    m_freqLow = lowHz;
    m_freqHigh = highHz;
    m_dBLow = lowDb;
    m_dBHigh = highDb;
    return 0;
}

std::array<uint8_t, 44> MakeWavHeader(int32_t sampleFreq, int32_t quantBit, uint32_t sampleCount)
{
    std::array<uint8_t, 44> h{};
    const uint32_t dataBytes = 2u * sampleCount;
    const uint32_t bytesPerSample = static_cast<uint32_t>(quantBit / 8);
    std::memcpy(h.data() + 0, "RIFF", 4);
    StoreLE32(h.data() + 4, dataBytes + 36u);
    std::memcpy(h.data() + 8, "WAVE", 4);
    std::memcpy(h.data() + 12, "fmt ", 4);
    StoreLE32(h.data() + 16, 16u);
    StoreLE16(h.data() + 20, 1u);
    StoreLE16(h.data() + 22, 1u);
    StoreLE32(h.data() + 24, static_cast<uint32_t>(sampleFreq));
    StoreLE32(h.data() + 28, static_cast<uint32_t>(sampleFreq) * bytesPerSample);
    StoreLE16(h.data() + 32, static_cast<uint16_t>(bytesPerSample));
    StoreLE16(h.data() + 34, static_cast<uint16_t>(quantBit));
    std::memcpy(h.data() + 36, "data", 4);
    StoreLE32(h.data() + 40, dataBytes);
    return h;
}
