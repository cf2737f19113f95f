// One loaded recording: header values of its WAV file, a sample cache, an
// overview of the whole file, the section under analysis and the display
// ranges.  Toolkit-free.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "wave/WavLayout.h"

class CWavPara {
public:
    static constexpr int32_t kDefaultSectionLimit = 441000;
    static constexpr int32_t kCacheLength = 13230000;
    static constexpr int32_t kHeaderSize = 44;

    CWavPara();
    explicit CWavPara(int32_t sectionLimit);
    virtual ~CWavPara();
    CWavPara(const CWavPara&) = delete;
    CWavPara& operator=(const CWavPara&) = delete;

    // 0 success; 1 out of memory; 2 missing, not a regular file, or not a
    // RIFF WAVE file with PCM or float audio (wavfile::ParseWavHeader);
    // 4 channel count not 1 or 2; 5 a sample size that cannot be converted.
    // Samples of 8, 24 and 32 bits and float samples are converted to 16-bit
    // values as they are read (wavfile::ConvertToInt16); m_quantBit is 16
    // after every successful read, m_layout tells how the file stores them.
    // m_totalLength is the number of whole positions present after the data
    // offset (a data size promising more than the file holds is cut to the
    // file).  Any failure leaves m_totalLength 0 and no sample arrays, and
    // m_readFailure says why in one line.
    // Arrays hold min(m_cacheLength, m_totalLength) cache entries; channel 2
    // arrays of a mono file are allocated but never filled (no pages touched).
    int ReadWave(const std::string& path);
    // Fill m_sectionSamples (or m_sectionSamples16) for m_sectionStart,
    // moving the cache block first when the section is not inside it.
    void LoadSection();
    void LoadSection16();
    // Converts the count samples of channel 1 that start `from` positions
    // into the section at m_sectionStart into out (which need not be
    // m_sectionSamples), moving the cache block first when the section is not
    // inside it.  False, with out untouched, when they are not all inside
    // the section or the file.
    bool CopySection(int32_t from, int32_t count, double* out);
    // 0 success; 3 when no sampling frequency is known.
    int SetDisplayRange(int32_t lowHz, int32_t highHz, double lowDb, double highDb);

    struct FileCloser { void operator()(std::FILE* f) const { if (f) std::fclose(f); } };

    std::unique_ptr<double[]> m_sectionSamples;      // m_sectionLength entries, channel 1
    std::unique_ptr<int16_t[]> m_sectionSamples16;   // m_sectionLength entries
    std::unique_ptr<std::FILE, FileCloser> m_file;
    // Interleaved raw data of one read chunk (kReadChunk positions, fewer for
    // a shorter file): a cache block is read through it chunk by chunk.
    std::unique_ptr<int16_t[]> m_readBuffer;
    int32_t m_readBufferSize = 0;                    // bytes
    std::array<std::unique_ptr<int16_t[]>, 2> m_cache;     // channel 1, channel 2
    std::array<std::unique_ptr<int16_t[]>, 2> m_overview;  // channel 1, channel 2
    std::array<int16_t, 6> m_peak{};                 // ch1 max,min; ch1 max,min; ch2 max,min
    int32_t m_pathSize = 0;
    std::string m_path;
    int32_t m_sectionLimit = kDefaultSectionLimit;
    int32_t m_sectionLength = 0;
    int32_t m_cacheLength = kCacheLength;
    // Set by tools that need only sections: ReadWave then reads the header
    // and the first cache block, and makes no overview (m_overviewLength 0)
    // and no peaks (all 0), which would cost a pass over the whole file.
    bool m_sectionsOnly = false;
    int32_t m_cacheStart = 0;
    int32_t m_overviewLength = 0;
    int32_t m_overviewStep = 1;
    int32_t m_sectionStart = 0;
    int32_t m_totalLength = 0;
    int32_t m_frameOffset = 0;
    int32_t m_frameOffsetMax = 0;
    int32_t m_sliderUnits = 10000;
    double m_samplesPerSliderUnit = 0.0;
    float m_noiseParameter = 0.00001f;
    int32_t m_sampleFreq = 0;
    int32_t m_quantBit = 0;
    int32_t m_channelCount = 1;
    int32_t m_freqLow = 0;
    int32_t m_freqHigh = 0;
    double m_dBLow = 0.0;
    double m_dBHigh = 0.0;

    // How the file read last stores its audio (valid after a successful read).
    wavfile::WavLayout m_layout;
    // Why the last read failed, one line without the path; empty after success.
    std::string m_readFailure;

private:
    // Positions per read through m_readBuffer: small enough to stay in the
    // processor cache while it is scanned.
    static constexpr int32_t kReadChunk = 65536;
    struct PassState;

    // The stored bytes of one read chunk, for files whose samples are not
    // 16-bit (null for 16-bit files, which are read straight into
    // m_readBuffer).
    std::unique_ptr<uint8_t[]> m_rawBuffer;

    // Frees every sample array and zeroes the lengths derived from a file.
    void ReleaseData();
    // Reads positions [first, first + count) in chunks.  Positions inside the
    // cached block [m_cacheStart, m_cacheStart + m_cacheLength) are stored in
    // the cache arrays (channel 2 only for stereo); with a pass, every chunk
    // also updates the overview and the peaks.  Positions the file does not
    // deliver read as 0.
    void ReadPositions(int64_t first, int64_t count, PassState* pass);
    // Moves the cache block when the section is not wholly inside it.
    void EnsureSectionCached();
};

// Prepares a large array that is about to be filled: huge pages for its
// aligned interior and all pages mapped in one call (hints only; no effect
// below 256 KiB or where unsupported).
void PrepareForFilling(const void* p, std::size_t bytes);

// The canonical 44-byte header of a mono 16-bit PCM file holding n samples
// at the given sampling frequency (used by the memo export and range play).
std::array<uint8_t, 44> MakeWavHeader(int32_t sampleFreq, int32_t quantBit, uint32_t sampleCount);
