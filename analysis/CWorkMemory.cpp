/*
 * Sizes, allocates and frees the arrays that one analysis set-up works on. Prepare checks the
 * set-up before it touches any member, then records the sizes, drops the old arrays and allocates
 * new ones, ending either complete or empty. FitSliceCount applies the same frame length formula
 * and can be used beforehand to shorten a run to the data. MapForRun relies on the sizes and
 * arrays left by Prepare, so it belongs after a successful call.
 */
#include "analysis/CWorkMemory.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "wave/CWavPara.h"  // PrepareForFilling

namespace {

bool UsableFftSize(int fftSize)
{
    return IsFftSize(fftSize) && fftSize >= 256 && fftSize <= 32768;
}

std::unique_ptr<double[]> Allocate(std::size_t count)
{
    // The nothrow form turns a failed allocation into a null pointer that Prepare can test. The
    // elements are left uninitialised, so they must be written before they are read.
    return std::unique_ptr<double[]>(new (std::nothrow) double[count]);
}

}  // namespace

CWorkMemory::~CWorkMemory()
{
    Release();
}

void CWorkMemory::Release()
{
    for (auto* array : {&m_harmonicPower, &m_slicePower, &m_pitchLevel, &m_pitchHz,
                        &m_frameSamples, &m_re, &m_im, &m_power, &m_phase, &m_recovery,
                        &m_bandSignal, &m_stdPower, &m_stdDbSingle, &m_recoveryPower,
                        &m_recoveryDbSingle, &m_stdDb, &m_recoveryDb})
        array->reset();
    m_singleWorkspace.reset();
    m_runWorkspaces.clear();
}

int CWorkMemory::Prepare(int fftSize, int dataLength, int fine, int hop, int sliceCount)
{
    if (!UsableFftSize(fftSize) || hop < 1 || sliceCount < 1) return 2;
    // Computed in 64 bits because hop * (K - 1) can exceed an int. For F = 1024, hop = 256 and K =
    // 100 the frame is 1024 + 256 * 99 = 26368 samples. Once it is known not to exceed dataLength,
    // it fits an int again.
    const std::int64_t frameLength =
        fftSize + static_cast<std::int64_t>(hop) * (static_cast<std::int64_t>(sliceCount) - 1);
    if (dataLength < frameLength) return 2;

    m_dataLength = dataLength;
    m_fftSize = fftSize;
    m_fine = fine;
    m_hop = hop;
    m_sliceCount = sliceCount;
    m_frameLength = static_cast<int>(frameLength);
    const SenseBands bands = SenseModeBands(fftSize, fine);
    m_bandSize = bands.bandSize;
    m_bandHi = bands.bandHi;
    m_bandLo = bands.bandLo;

    // Freeing first keeps the old and new matrices from being held at the same time.
    Release();
    const std::size_t f = static_cast<std::size_t>(fftSize);
    const std::size_t k = static_cast<std::size_t>(sliceCount);
    // F is even, so the halving is exact: 1024 * 100 / 2 = 51200 values.
    const std::size_t matrix = f * k / 2;
    for (auto* array : {&m_harmonicPower, &m_slicePower, &m_pitchLevel, &m_pitchHz})
        *array = Allocate(k);
    m_frameSamples = Allocate(static_cast<std::size_t>(frameLength));
    for (auto* array : {&m_re, &m_im, &m_power, &m_phase, &m_recovery, &m_bandSignal,
                        &m_stdDbSingle, &m_recoveryDbSingle})
        *array = Allocate(f);
    for (auto* array : {&m_stdPower, &m_recoveryPower, &m_stdDb, &m_recoveryDb})
        *array = Allocate(matrix);

    bool complete = true;
    for (auto* array : {&m_harmonicPower, &m_slicePower, &m_pitchLevel, &m_pitchHz,
                        &m_frameSamples, &m_re, &m_im, &m_power, &m_phase, &m_recovery,
                        &m_bandSignal, &m_stdPower, &m_stdDbSingle, &m_recoveryPower,
                        &m_recoveryDbSingle, &m_stdDb, &m_recoveryDb})
        complete = complete && *array != nullptr;
    if (complete) return 0;

    Release();
    m_fftSize = m_dataLength = m_frameLength = 0;
    m_bandSize = m_bandHi = m_bandLo = 0;
    m_hop = m_sliceCount = 0;
    std::fprintf(stderr,
                 "%s: assertion \"false\" failed in CWorkMemory::Prepare: cannot allocate the "
                 "work memory for F %d, K %d\n",
                 __FILE__, fftSize, sliceCount);
    return 1;
}

void CWorkMemory::MapForRun(bool powerMatrices, bool dbMatrices)
{
    const std::size_t matrix = static_cast<std::size_t>(m_fftSize / 2) * m_sliceCount * sizeof(double);
    if (powerMatrices) {
        PrepareForFilling(m_stdPower.get(), matrix);
        PrepareForFilling(m_recoveryPower.get(), matrix);
    }
    if (dbMatrices) {
        PrepareForFilling(m_stdDb.get(), matrix);
        PrepareForFilling(m_recoveryDb.get(), matrix);
    }
    PrepareForFilling(m_frameSamples.get(), static_cast<std::size_t>(m_frameLength) * sizeof(double));
}

int CWorkMemory::FitSliceCount(int fftSize, int dataLength, int hop, int& sliceCount)
{
    if (hop < 1) return 2;
    const std::int64_t frameLength =
        fftSize + static_cast<std::int64_t>(hop) * (static_cast<std::int64_t>(sliceCount) - 1);
    if (dataLength >= frameLength) return 0;
    // For 10000 samples, F = 1024 and hop = 256 this gives 8975 / 256 = 35 slices, whose frame of
    // 9728 samples fits. Data shorter than F gives a result of zero or less, which the next test
    // rejects.
    const std::int64_t fitted = (static_cast<std::int64_t>(dataLength) - fftSize - 1) / hop;
    if (fitted < 10) return 2;
    sliceCount = static_cast<int>(fitted);
    return 0;
}
