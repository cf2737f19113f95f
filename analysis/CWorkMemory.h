// Work memory of the analysis: the frame under study, the spectrogram
// matrices of the last run, the single-spectrum buffers and the pitch
// results, all sized for one set-up (F, hop, K, sense mode) at a time.
#pragma once

#include <memory>
#include <vector>

#include "analysis/SliceWorkspace.h"

class CWorkMemory {
public:
    CWorkMemory() = default;
    virtual ~CWorkMemory();
    CWorkMemory(const CWorkMemory&) = delete;
    CWorkMemory& operator=(const CWorkMemory&) = delete;

    // Sizes every array for slices of fftSize samples, hop samples apart,
    // sliceCount slices, in the normal (fine == 0) or fine sense mode, over
    // data of dataLength samples.  0 done; 2 the frame F + hop*(K-1) does not
    // fit dataLength, or the set-up is unusable (F not a power of two from
    // 256 to 32768, hop or K below 1): nothing changes; 1 allocation failed:
    // the memory is left empty with its sizes 0 (the fine flag is kept).
    int Prepare(int fftSize, int dataLength, int fine, int hop, int sliceCount);

    // 0 when F + hop*(K-1) fits dataLength (K unchanged) or when the largest
    // count that fits, (dataLength - F - 1)/hop, is at least 10 (K becomes
    // that count); 2 otherwise, K unchanged.
    static int FitSliceCount(int fftSize, int dataLength, int hop, int& sliceCount);

    // Maps the large arrays a run writes (huge pages where the system gives
    // them, all pages in one call), so that the run pays no page fault per
    // 4 KiB on first touch: the frame, the decibel matrices and, unless a
    // run converts in place, the power matrices; without dbMatrices (a run
    // that writes its decibels elsewhere) only the frame.  A hint; nothing
    // changes when it is refused.
    void MapForRun(bool powerMatrices = true, bool dbMatrices = true);

    // Frees every array and workspace; the sizes stay.
    void Release();

    int Bins() const { return m_fftSize / 2; }
    int Kind() const { return m_fine != 0 ? 2 : 0; }

    std::unique_ptr<double[]> m_harmonicPower;     // K
    std::unique_ptr<double[]> m_slicePower;        // K
    std::unique_ptr<double[]> m_pitchLevel;        // K
    std::unique_ptr<double[]> m_pitchHz;           // K
    std::unique_ptr<double[]> m_frameSamples;      // E
    std::unique_ptr<double[]> m_re;                // F
    std::unique_ptr<double[]> m_im;                // F
    std::unique_ptr<double[]> m_power;             // F
    std::unique_ptr<double[]> m_phase;             // F; bins 0..H-1: phase of the last single spectrum
    std::unique_ptr<double[]> m_recovery;          // F
    std::unique_ptr<double[]> m_bandSignal;        // F
    std::unique_ptr<double[]> m_stdPower;          // K*H, column k at k*H
    std::unique_ptr<double[]> m_stdDbSingle;       // F (first H used)
    std::unique_ptr<double[]> m_recoveryPower;     // K*H
    std::unique_ptr<double[]> m_recoveryDbSingle;  // F (first H used)
    std::unique_ptr<double[]> m_stdDb;             // K*H after the last completed run
    std::unique_ptr<double[]> m_recoveryDb;        // K*H, level-aligned
    int m_fftSize = 0;
    int m_dataLength = 0;
    int m_frameLength = 0;
    int m_bandSize = 0;
    int m_bandHi = 0;
    int m_bandLo = 0;
    int m_hop = 0;
    int m_sliceCount = 0;
    int m_fine = 0;

    // Scratch of the analyses on this memory: one workspace for the single
    // spectrum (GUI thread), one per worker of a run.  Created on first use.
    std::unique_ptr<CSliceWorkspace> m_singleWorkspace;
    std::vector<std::unique_ptr<CSliceWorkspace>> m_runWorkspaces;
};
