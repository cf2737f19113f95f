// Makes samples/talk.lkp, the memos a new user finds on the bundled
// recording: memos at real frames of talk.wav with the parameter text the
// program writes for its default set-up, items placed on what the picture of
// each frame shows (a hiss of a fricative, a strong vowel, a pause), a few
// memos of each priority and a title of two lines.
//
//   make_talk_memos samples/talk.wav samples/talk.lkp
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "memo/MemoFile.h"
#include "wave/CWavPara.h"
#include "wave/ParamBlock.h"

namespace {

// The picture's geometry on a main canvas 1000 pixels wide: the columns of
// the K slices are centred in the plot area, and heights follow the display
// range 0 to 8000 Hz.
constexpr int kCanvasWidth = 1000;
constexpr int kFreqHigh = 8000;

float SliceRatio(const CWorkMemory& work, int k)
{
    const int w = kCanvasWidth - 4;
    const long long span = static_cast<long long>(work.m_sliceCount) * work.m_hop;
    const int cols = static_cast<int>(span * w / (span + work.m_fftSize));
    const int margin = (w - cols) / 2;
    return static_cast<float>(2 + margin + static_cast<double>(k) * cols / work.m_sliceCount) / kCanvasWidth;
}

// What the analysis of one frame shows.
struct FrameFeatures {
    int fricative = 0;      // slice with the most hiss above 4 kHz over the low band
    int fricativeHz = 0;    // strongest frequency of that hiss
    int vowel = 0;          // slice with the strongest low band
    int vowelHz = 0;        // strongest frequency below 1 kHz there
    int pause = 0;          // quietest slice
};

double BandMean(const double* column, int H, int rate, int lowHz, int highHz)
{
    const double binHz = rate * 0.5 / H;
    const int a = static_cast<int>(lowHz / binHz), b = static_cast<int>(highHz / binHz);
    double sum = 0;
    for (int j = a; j < b; ++j)
        sum += column[j];
    return sum / (b - a);
}

int PeakHz(const double* column, int H, int rate, int lowHz, int highHz)
{
    const double binHz = rate * 0.5 / H;
    int best = static_cast<int>(lowHz / binHz);
    for (int j = best; j < static_cast<int>(highHz / binHz); ++j)
        if (column[j] > column[best])
            best = j;
    return static_cast<int>(best * binHz);
}

FrameFeatures Analyse(CWorkMemory& work, const CWavPara& wave)
{
    ComputeSpectrogram(work, wave.m_noiseParameter, {}, {});
    FinishSpectrogram(work);
    const int H = work.m_fftSize / 2;
    const int rate = wave.m_sampleFreq;
    FrameFeatures f;
    double bestHiss = -1e300, bestVowel = -1e300, quietest = 1e300;
    // Slices near the edges are left out: a note there would sit on the
    // border of the picture.
    for (int k = work.m_sliceCount / 20; k < work.m_sliceCount * 19 / 20; ++k) {
        const double* column = work.m_stdDb.get() + static_cast<long long>(k) * H;
        const double low = BandMean(column, H, rate, 100, 1000);
        const double high = BandMean(column, H, rate, 4000, 8000);
        if (high - low > bestHiss) {
            bestHiss = high - low;
            f.fricative = k;
        }
        if (low > bestVowel) {
            bestVowel = low;
            f.vowel = k;
        }
        if (low + high < quietest) {
            quietest = low + high;
            f.pause = k;
        }
    }
    f.fricativeHz = PeakHz(work.m_stdDb.get() + static_cast<long long>(f.fricative) * H, H, rate, 4000, 8000);
    f.vowelHz = PeakHz(work.m_stdDb.get() + static_cast<long long>(f.vowel) * H, H, rate, 80, 1000);
    return f;
}

struct MemoPlan {
    int32_t sectionStart;
    int32_t frameOffset;
    const char* title;
    int priority;  // -1: as made (empty, counts as high)
    bool fricative, vowel, pause;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_talk_memos talk.wav talk.lkp\n");
        return 2;
    }
    CWavPara wave;
    if (wave.ReadWave(argv[1]) != 0 || wave.m_sampleFreq < 22050) {
        std::fprintf(stderr, "cannot read %s as the sample recording\n", argv[1]);
        return 1;
    }
    // The default set-up of a read (44100 Hz: F 4096, hop 512, 0-8000 Hz,
    // -160 to 0 dB, noise 0.0005), as the parameter panel shows it.
    wave.m_noiseParameter = 0.0005f;
    wave.SetDisplayRange(0, kFreqHigh, -160.0, 0.0);
    const int sliceCount = (wave.m_sectionLength - 4096 - 1) / 512;
    CWorkMemory work;
    if (work.Prepare(4096, wave.m_sectionLength, 0, 512, sliceCount) != 0)
        return 1;
    paramblock::ParamValues v;
    v.sampleFreq = wave.m_sampleFreq;
    v.quantBit = wave.m_quantBit;
    v.channelCount = wave.m_channelCount;
    v.totalLength = wave.m_totalLength;
    v.ssftSize = work.m_fftSize;
    v.interval = work.m_hop;
    v.repeatTimes = work.m_sliceCount;
    v.noiseParameter = wave.m_noiseParameter;
    v.executionSize = work.m_frameLength;
    v.freqLow = wave.m_freqLow;
    v.freqHigh = wave.m_freqHigh;
    v.dBLow = wave.m_dBLow;
    v.dBHigh = wave.m_dBHigh;
    const std::string parameters = paramblock::FormatBlock(v, paramblock::NoiseFormat::Show);

    // The sections a user reaches with the jump buttons, and frames inside
    // them (the default frame leaves 680 samples of room).
    const int32_t L = wave.m_sectionLength;
    const int32_t lastStart = wave.m_totalLength - L - 1;
    const int32_t room = L - work.m_frameLength;
    const MemoPlan plans[] = {
        {0, 0, "冒頭の一文 (the opening sentence)\n文末でピッチが下がるところを聞く", -1, false, true, true},
        {0, room, "摩擦音のノイズ (a hissing fricative)", 1, true, false, false},
        {L, 0, "強く発音された母音 (a stressed vowel)", 0, false, true, false},
        {L, room / 2, "句の切れ目 (a pause between phrases)", 2, false, false, true},
        {2 * L, 0, "中盤の文 (mid-talk: harmonics and hiss)", 1, true, true, false},
        {lastStart, room, "最後の部分 (the closing words)", 2, true, false, true},
    };

    CMemoStore store;
    for (const MemoPlan& plan : plans) {
        wave.m_sectionStart = plan.sectionStart;
        wave.m_frameOffset = plan.frameOffset;
        wave.LoadSection();
        if (AnalyseFrameAt(work, wave.m_sectionSamples.get(), L, plan.frameOffset, wave.m_noiseParameter) != 0)
            return 1;
        const FrameFeatures f = Analyse(work, wave);

        CMemoStore::NewMemo memo;
        memo.title = plan.title;
        memo.titleX = 0.02f;
        memo.titleY = 0.05f;
        memo.titleFreq = memo::FreqAtRatio(0, kFreqHigh, memo.titleY);
        memo.overviewX = static_cast<float>(static_cast<double>(plan.sectionStart + plan.frameOffset) / wave.m_totalLength);
        // Marks as the program places them on an overview 100 pixels high.
        memo.overviewY = memo::Ratio(memo::OverviewHeight(100, store.NewMemoId()), 100);
        memo.paramText = parameters;
        memo.sectionStart = plan.sectionStart;
        memo.frameOffset = plan.frameOffset;
        memo.sectionLength = L;
        const int32_t id = store.AddMemo(memo);

        auto item = [&](const std::string& text, int slice, int hz) {
            store.AddItem(id, text, SliceRatio(work, slice), memo::RatioAtFreq(0, kFreqHigh, hz), hz);
        };
        if (plan.fricative)
            item("摩擦音: " + std::to_string(f.fricativeHz) + " Hz 付近のノイズ", f.fricative, f.fricativeHz);
        if (plan.vowel)
            item("母音: 低域の強い成分 " + std::to_string(f.vowelHz) + " Hz", f.vowel, f.vowelHz);
        if (plan.pause)
            item("ポーズ (pause)", f.pause, 3000);
        if (plan.priority >= 0)
            store.m_titleSubMemos.back().SetPriority(plan.priority);
    }

    const std::string out = argv[2];
    const memo::SaveResult saved = memo::SaveMemoFile(store, out, out.substr(0, out.size() - 4) + "-0.lkp");
    for (const std::string& line : saved.log)
        std::printf("%s\n", line.c_str());
    return saved.saved ? 0 : 1;
}
