// CWavPara: ReadWave on small files written into a temporary
// folder per test, LoadSection with cache moves, SetDisplayRange and the
// 44-byte output header.
#include "wave/CWavPara.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Header = std::array<uint8_t, 44>;

// Stores v low byte first, the byte order of RIFF numbers: 44100 (0xAC44) becomes 0x44, 0xAC. The
// index is not range-checked, so `at` must be 42 or less.
void Put16(Header& h, size_t at, uint16_t v)
{
    h[at] = static_cast<uint8_t>(v & 0xFF);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Same little-endian order for four bytes, so `at` must be 40 or less; the data size at offset 40
// just fits the 44-byte header.
void Put32(Header& h, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        h[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// Copies exactly four characters and no terminating zero, so the tag literal must have at least
// four; this is why "fmt " carries its trailing blank.
void PutTag(Header& h, size_t at, const char* tag) { std::memcpy(h.data() + at, tag, 4); }

// The golden header: 44100 Hz, mono, 16 bit, `dataBytes` bytes of data.
Header GoldenHeader(uint32_t dataBytes, uint16_t channels = 1, uint32_t rate = 44100)
{
    Header h{};
    PutTag(h, 0, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data.
    // With a promise of 0xFFFFFFFF the unsigned sum wraps to 35, and the row using it still
    // expects result 0, so reading must not depend on this field.
    Put32(h, 4, dataBytes + 36);
    PutTag(h, 8, "WAVE");
    PutTag(h, 12, "fmt ");
    // A 16-byte format body fills offsets 20 to 35, which puts the "data" tag at 36. The rows that
    // cut or splice the header rely on these offsets.
    Put32(h, 16, 16);
    Put16(h, 20, 1);
    Put16(h, 22, channels);
    Put32(h, 24, rate);
    // Bytes per second, at 2 bytes a sample: 88200 for mono and 176400 for stereo at 44100 Hz.
    Put32(h, 28, rate * channels * 2);
    Put16(h, 32, static_cast<uint16_t>(channels * 2));
    Put16(h, 34, 16);
    PutTag(h, 36, "data");
    Put32(h, 40, dataBytes);
    return h;
}

// Sample of channel c at position j in the generated files.
int16_t Pattern(int64_t j, int c)
{
    // Values run from -10000 to 10000 in steps of 7 and wrap, so a read that is off by one
    // position or takes the wrong channel gives a different value. Position 0 is -10000 in channel
    // 0 and -9000 in channel 1; position 2858 of channel 0 gives 20006 % 20001 - 10000 = -9995.
    return static_cast<int16_t>((j * 7 + c * 1000) % 20001 - 10000);
}

std::vector<uint8_t> InterleavedData(int64_t positions, int channels)
{
    // Sized in full beforehand because the loop writes by index: two bytes for each channel of
    // each position, with the channels of one position side by side.
    std::vector<uint8_t> d(static_cast<size_t>(positions) * channels * 2);
    size_t at = 0;
    for (int64_t j = 0; j < positions; ++j)
        for (int c = 0; c < channels; ++c) {
            // The cast to unsigned comes before the shift, so a negative sample is split into its
            // two's complement bytes.
            const auto v = static_cast<uint16_t>(Pattern(j, c));
            d[at++] = static_cast<uint8_t>(v & 0xFF);
            d[at++] = static_cast<uint8_t>(v >> 8);
        }
    return d;
}

// The ASSERT macros leave only this helper, not the calling test. The test then runs on, but is
// already marked as failed.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector may have a null data pointer, so the write is skipped; fopen has by then
    // created the zero-length file that the "emptyFile" row needs.
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    // Closing flushes the buffered bytes, which has to happen before ReadWave opens the same path.
    std::fclose(f);
}

// Joins the two parts without adjusting the sizes in the header. Tests use this to promise more
// data than the file holds.
std::vector<uint8_t> Concat(const Header& h, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(h.begin(), h.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A temporary folder of its own for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    // Runs before each test body, so Path() can be used from the body's first line on.
    void SetUp() override
    {
        // Suite name, test name and process id together keep tests and parallel runs apart.
        // Parameterised tests have slashes in both names, so their folder is nested several levels
        // deep.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("larkspan-wav-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(::getpid()));
        // Clears leftovers of a run that had the same process id; a folder that does not exist is
        // no error here.
        fs::remove_all(dir_);
        // The plural form also makes the intermediate folders that slashes in a test name call
        // for.
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Path(const std::string& name) const { return dir_ / name; }

    fs::path dir_;
};

using AWavFile = TempDirTest;

// ------------------------------------------------------------ header rows

struct HeaderRow {
    // Becomes the test's name suffix, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    // A function rather than finished bytes, so a row's file is built when its test runs and not
    // while the table is being initialised.
    std::function<std::vector<uint8_t>()> bytes;
    // The result of ReadWave. In these rows 0 is success, 2 a missing or cut tag or field, 4 a
    // channel count other than 1 or 2, and 5 a sample size that is not converted.
    int expected;
};

// The change is applied after the golden sizes are filled in, and the data stays 16-bit mono
// whatever the header then says. With 100 positions that is 200 data bytes.
std::vector<uint8_t> WithHeaderChange(const std::function<void(Header&)>& change, int64_t positions = 100)
{
    Header h = GoldenHeader(static_cast<uint32_t>(positions * 2));
    change(h);
    return Concat(h, InterleavedData(positions, 1));
}

// Rows built by WithHeaderChange alter at most one field of the golden header, so a wrong result
// points at that field. The others cut the file short or move the "data" tag away from offset 36.
const HeaderRow kHeaderRows[] = {
    {"golden", [] { return WithHeaderChange([](Header&) {}); }, 0},
    {"notRiff", [] { return WithHeaderChange([](Header& h) { PutTag(h, 0, "RIFX"); }); }, 2},
    {"notWave", [] { return WithHeaderChange([](Header& h) { PutTag(h, 8, "AVI "); }); }, 2},
    {"notFmt", [] { return WithHeaderChange([](Header& h) { PutTag(h, 12, "junk"); }); }, 2},
    {"fmtFourthByteNotLookedAt", [] { return WithHeaderChange([](Header& h) { PutTag(h, 12, "fmtX"); }); }, 0},
    // Other sample sizes and layouts are read (wav_layout_test.cpp has their
    // samples); a size that cannot be converted is result 5.
    {"eightBit", [] { return WithHeaderChange([](Header& h) { Put16(h, 34, 8); }); }, 0},
    {"twentyFourBit", [] { return WithHeaderChange([](Header& h) { Put16(h, 34, 24); }); }, 0},
    {"fortyBit", [] { return WithHeaderChange([](Header& h) { Put16(h, 34, 40); }); }, 5},
    {"fourChannels", [] { return WithHeaderChange([](Header& h) { Put16(h, 22, 4); }); }, 4},
    {"zeroChannels", [] { return WithHeaderChange([](Header& h) { Put16(h, 22, 0); }); }, 4},
    {"threeChannels", [] { return WithHeaderChange([](Header& h) { Put16(h, 22, 3); }); }, 4},
    {"notData", [] { return WithHeaderChange([](Header& h) { PutTag(h, 36, "LIST"); }); }, 2},
    {"listChunkBeforeData",
     [] {
         // "fmt " of 16 bytes, then a LIST chunk, then "data".
         const Header h = GoldenHeader(200);
         // A complete 12-byte chunk: tag, little-endian size 4, then a 4-byte body. A reader has
         // to skip 8 + 4 bytes to get from it to the next tag.
         const uint8_t list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
         std::vector<uint8_t> out(h.size() + sizeof list);
         std::memcpy(out.data(), h.data(), 36);
         std::memcpy(out.data() + 36, list, sizeof list);
         // The "data" tag and its size, the last 8 header bytes, land at offset 48 instead of 36.
         std::memcpy(out.data() + 36 + sizeof list, h.data() + 36, h.size() - 36);
         const auto data = InterleavedData(100, 1);
         out.insert(out.end(), data.begin(), data.end());
         return out;
     },
     0},
    {"eighteenByteFmt",
     [] {
         // An 18-byte "fmt " chunk (cbSize 0) pushes "data" two bytes on.
         Header h = GoldenHeader(200);
         // The stated size must agree with the two bytes added below, or the reader would look for
         // the next chunk tag in the wrong place.
         Put32(h, 16, 18);
         std::vector<uint8_t> out(h.begin(), h.begin() + 36);
         out.push_back(0);
         out.push_back(0);
         out.insert(out.end(), h.begin() + 36, h.end());
         const auto data = InterleavedData(100, 1);
         out.insert(out.end(), data.begin(), data.end());
         return out;
     },
     0},
    {"emptyFile", [] { return std::vector<uint8_t>{}; }, 2},
    {"truncatedHeader",
     [] {
         Header h = GoldenHeader(200);
         // 40 bytes end right after the "data" tag, so its size field is missing.
         return std::vector<uint8_t>(h.begin(), h.begin() + 40);
     },
     2},
    {"truncatedBeforeChannelCount",
     [] {
         Header h = GoldenHeader(200);
         // 22 bytes end after the format tag at offsets 20 and 21. The result is 2 for a short
         // file, not 4 for a bad channel count.
         return std::vector<uint8_t>(h.begin(), h.begin() + 22);
     },
     2},
    {"headerOnly", [] { Header h = GoldenHeader(0); return std::vector<uint8_t>(h.begin(), h.end()); }, 0},
    // Cut right after the bits field: the bits are judged before the missing
    // "data" tag (64-bit integers are a size the reader does not convert).
    {"sixtyFourBitCutAfterTheBits",
     [] {
         Header h = GoldenHeader(200);
         Put16(h, 34, 64);
         return std::vector<uint8_t>(h.begin(), h.begin() + 36);
     },
     5},
    {"sixteenBitCutAfterTheBits",
     [] {
         // Counterpart of the row above: cut at the same byte, but 16 bits pass, so the missing
         // "data" tag decides and the result is 2.
         Header h = GoldenHeader(200);
         return std::vector<uint8_t>(h.begin(), h.begin() + 36);
     },
     2},
};

class AWavHeader : public TempDirTest, public ::testing::WithParamInterface<HeaderRow> {};

TEST_P(AWavHeader, readsWithTheExpectedResult)
{
    const HeaderRow& row = GetParam();
    const fs::path p = Path("h.wav");
    WriteBytes(p, row.bytes());
    CWavPara w;
    EXPECT_EQ(w.ReadWave(p.string()), row.expected);
    // The object is new and its lengths began at 0, so this shows that a failing read stores no
    // partial length. That an earlier file's length is cleared is shown by
    // secondReadReplacesTheFirst. "headerOnly" also has length 0, but counts as a success.
    if (row.expected != 0) {
        EXPECT_EQ(w.m_totalLength, 0);
        EXPECT_EQ(w.m_sectionLength, 0);
    }
}

// The lambda turns the row's name into the test's suffix, so a failure shows the row's name
// instead of its index.
INSTANTIATE_TEST_SUITE_P(Rows, AWavHeader, ::testing::ValuesIn(kHeaderRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened gives the same result as one with a bad tag, so callers cannot tell
// the two apart by the number.
TEST_F(AWavFile, missingFileIsResultTwo)
{
    CWavPara w;
    EXPECT_EQ(w.ReadWave(Path("absent.wav").string()), 2);
    EXPECT_EQ(w.m_totalLength, 0);
}

TEST_F(AWavFile, channelCountFailureKeepsTheOldChannelCount)
{
    const fs::path p = Path("c.wav");
    WriteBytes(p, WithHeaderChange([](Header& h) { Put16(h, 22, 4); }));
    CWavPara w;
    // The header says 4. Were the count stored before being judged, this 1 would be overwritten.
    w.m_channelCount = 1;
    EXPECT_EQ(w.ReadWave(p.string()), 4);
    EXPECT_EQ(w.m_channelCount, 1);
}

// Unlike the channel count, the rate and the bit size are kept although the read fails, and
// m_readFailure names the size that was refused. The lengths still stay 0.
TEST_F(AWavFile, bitsFailureStoresFrequencyAndBits)
{
    const fs::path p = Path("b.wav");
    WriteBytes(p, WithHeaderChange([](Header& h) { Put16(h, 34, 40); }));
    CWavPara w;
    EXPECT_EQ(w.ReadWave(p.string()), 5);
    EXPECT_EQ(w.m_sampleFreq, 44100);
    EXPECT_EQ(w.m_quantBit, 40);
    EXPECT_EQ(w.m_totalLength, 0);
    EXPECT_NE(w.m_readFailure.find("40-bit integer samples"), std::string::npos) << w.m_readFailure;
}

// ------------------------------------------------------------ good files

struct GoodRow {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    // Samples per channel, not bytes: 132300 stereo positions are 529200 data bytes.
    int64_t positions;
    // Passed to the constructor. The expected section is the smaller of this and the number of
    // positions.
    int32_t sectionLimit;
    int32_t expectSection;
    int32_t expectStep;
    int32_t expectOverview;
};

// The 40-second row is the one with an overview step above 1: every second sample is kept, so
// 1764000 / 2 = 882000 entries. The 8 kHz row has more positions than the section limit but still
// a step of 1.
const GoodRow kGoodRows[] = {
    {"mono44k10s", 44100, 1, 441000, 441000, 441000, 1, 441000},
    {"stereo44k3s", 44100, 2, 132300, 441000, 132300, 1, 132300},
    {"mono8k60s", 8000, 1, 480000, 441000, 441000, 1, 480000},
    {"mono16kShortLimit", 16000, 1, 50000, 20000, 20000, 1, 50000},
    {"mono44k40s", 44100, 1, 1764000, 441000, 441000, 2, 882000},
};

class AGoodWavFile : public TempDirTest, public ::testing::WithParamInterface<GoodRow> {};

TEST_P(AGoodWavFile, fillsCacheOverviewPeaksAndSection)
{
    const GoodRow& row = GetParam();
    const fs::path p = Path("g.wav");
    WriteBytes(p, Concat(GoldenHeader(static_cast<uint32_t>(row.positions * 2 * row.channels), row.channels, row.rate),
                         InterleavedData(row.positions, row.channels)));
    CWavPara w(row.sectionLimit);
    ASSERT_EQ(w.ReadWave(p.string()), 0);
    EXPECT_EQ(w.m_sampleFreq, static_cast<int32_t>(row.rate));
    EXPECT_EQ(w.m_quantBit, 16);
    EXPECT_EQ(w.m_channelCount, row.channels);
    EXPECT_EQ(w.m_totalLength, row.positions);
    EXPECT_EQ(w.m_sectionLength, row.expectSection);
    EXPECT_EQ(w.m_sectionStart, 0);
    EXPECT_EQ(w.m_cacheStart, 0);
    // The cache length stays at its default although every file in the table is shorter; it is the
    // block's capacity, not the count of samples read.
    EXPECT_EQ(w.m_cacheLength, 13230000);
    EXPECT_EQ(w.m_overviewStep, row.expectStep);
    EXPECT_EQ(w.m_overviewLength, row.expectOverview);
    EXPECT_EQ(w.m_path, p.string());
    // One more than the path's length in bytes.
    EXPECT_EQ(w.m_pathSize, static_cast<int32_t>(p.string().size() + 1));

    // Cache holds the whole (short) file, per channel.
    for (int64_t j = 0; j < row.positions; j += 997) {
        // A stride of 997 spreads the checks over the whole file at little cost. ASSERT stops at
        // the first mismatch, where EXPECT could print thousands.
        ASSERT_EQ(w.m_cache[0][j], Pattern(j, 0)) << j;
        if (row.channels == 2) {
            ASSERT_EQ(w.m_cache[1][j], Pattern(j, 1)) << j;
        }
    }
    // Overview: every step-th sample.
    for (int32_t i = 0; i < w.m_overviewLength; i += 101) {
        ASSERT_EQ(w.m_overview[0][i], Pattern(static_cast<int64_t>(i) * w.m_overviewStep, 0)) << i;
        if (row.channels == 2) {
            ASSERT_EQ(w.m_overview[1][i], Pattern(static_cast<int64_t>(i) * w.m_overviewStep, 1)) << i;
        }
    }
    // Peaks against a naive reference.
    int16_t hi[2] = {INT16_MIN, INT16_MIN}, lo[2] = {INT16_MAX, INT16_MAX};
    // Scans all samples by brute force, starting from the opposite extremes so that the first
    // sample replaces both.
    for (int64_t j = 0; j < row.positions; ++j)
        for (int c = 0; c < row.channels; ++c) {
            hi[c] = std::max(hi[c], Pattern(j, c));
            lo[c] = std::min(lo[c], Pattern(j, c));
        }
    // Peaks are stored as highest, then lowest. A stereo file has channel 1 at 0 and 1, channel 1
    // again at 2 and 3, and channel 2 at 4 and 5. For mono the last four are not checked.
    EXPECT_EQ(w.m_peak[0], hi[0]);
    EXPECT_EQ(w.m_peak[1], lo[0]);
    if (row.channels == 2) {
        EXPECT_EQ(w.m_peak[2], hi[0]);
        EXPECT_EQ(w.m_peak[3], lo[0]);
        EXPECT_EQ(w.m_peak[4], hi[1]);
        EXPECT_EQ(w.m_peak[5], lo[1]);
    }

    // The section is channel 1 only.
    w.LoadSection();
    // The two loaders fill separate arrays from the same section. The double version holds the
    // plain integer values, not values scaled to ±1.
    w.LoadSection16();
    for (int32_t i = 0; i < w.m_sectionLength; ++i) {
        ASSERT_EQ(w.m_sectionSamples[i], static_cast<double>(Pattern(i, 0))) << i;
        ASSERT_EQ(w.m_sectionSamples16[i], Pattern(i, 0)) << i;
    }
    // A later section inside the file.
    if (w.m_totalLength > w.m_sectionLength) {
        // The last start at which a full section fits, for example 480000 - 441000 = 39000. The
        // caller sets the start and then loads. The block already covers the file, so it must stay
        // at 0.
        w.m_sectionStart = w.m_totalLength - w.m_sectionLength;
        w.LoadSection();
        EXPECT_EQ(w.m_cacheStart, 0);
        for (int32_t i = 0; i < w.m_sectionLength; i += 13)
            ASSERT_EQ(w.m_sectionSamples[i], static_cast<double>(Pattern(w.m_sectionStart + i, 0))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AGoodWavFile, ::testing::ValuesIn(kGoodRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AWavFile, peaksOfAStereoFileAreThoseOfEachChannel)
{
    // Channel 1 in [-5, 7], channel 2 in [-300, 200].
    const std::vector<int16_t> samples = {1, -300, 7, 200, -5, 0, 3, 3};
    std::vector<uint8_t> data;
    for (int16_t s : samples) {
        data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    const fs::path p = Path("s.wav");
    WriteBytes(p, Concat(GoldenHeader(static_cast<uint32_t>(data.size()), 2), data));
    CWavPara w;
    ASSERT_EQ(w.ReadWave(p.string()), 0);
    EXPECT_EQ(w.m_totalLength, 4);
    // Highest and lowest of channel 1, the same pair again, then those of channel 2.
    const std::array<int16_t, 6> expected = {7, -5, 7, -5, 200, -300};
    EXPECT_EQ(w.m_peak, expected);
    w.LoadSection();
    EXPECT_EQ(w.m_sectionSamples[0], 1.0);
    EXPECT_EQ(w.m_sectionSamples[1], 7.0);
    EXPECT_EQ(w.m_sectionSamples[2], -5.0);
    EXPECT_EQ(w.m_sectionSamples[3], 3.0);
}

TEST_F(AWavFile, dataSizeLargerThanTheFileCountsWholePositionsPresent)
{
    struct Row {
        const char* name;
        uint16_t channels;
        uint32_t promisedBytes;
        size_t presentBytes;
        int32_t expectTotal;
    };
    // The shorter of promised and present bytes is divided by the bytes per position, rounding
    // down: 2001 / 2, 2000 / 2, 4002 / 4 and 4003 / 4 all give 1000.
    const Row rows[] = {
        {"monoOddTrailingByte", 1, 0xFFFFFFFFu, 2001, 1000},
        {"monoHalfPromise", 1, 4000, 2000, 1000},
        {"stereoPartialPosition", 2, 0x7FFFFFFFu, 4002, 1000},
        {"stereoOddBytes", 2, 1000000, 4003, 1000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // One position more than the whole ones, so that resize cuts real data and never pads with
        // zeros: 2001 bytes are cut from 1001 positions, or 2002 bytes.
        std::vector<uint8_t> data = InterleavedData(static_cast<int64_t>(r.presentBytes / (2 * r.channels)) + 1, r.channels);
        data.resize(r.presentBytes);
        const fs::path p = Path(std::string(r.name) + ".wav");
        WriteBytes(p, Concat(GoldenHeader(r.promisedBytes, r.channels), data));
        CWavPara w;
        ASSERT_EQ(w.ReadWave(p.string()), 0);
        EXPECT_EQ(w.m_totalLength, r.expectTotal);
        EXPECT_EQ(w.m_sectionLength, r.expectTotal);
        EXPECT_EQ(w.m_overviewLength, r.expectTotal);
        w.LoadSection();
        // The last whole position is the one that a wrong count or a shifted read would spoil
        // first.
        EXPECT_EQ(w.m_sectionSamples[r.expectTotal - 1], static_cast<double>(Pattern(r.expectTotal - 1, 0)));
    }
}

// The chunk's 12 bytes would read as 6 more samples, 506 in all, if the reader went on to the end
// of the file instead of stopping at the data size.
TEST_F(AWavFile, trailingChunkAfterDataIsNotSamples)
{
    std::vector<uint8_t> data = InterleavedData(500, 1);
    const fs::path p = Path("t.wav");
    std::vector<uint8_t> bytes = Concat(GoldenHeader(1000), data);
    const uint8_t list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    bytes.insert(bytes.end(), std::begin(list), std::end(list));
    WriteBytes(p, bytes);
    CWavPara w;
    ASSERT_EQ(w.ReadWave(p.string()), 0);
    EXPECT_EQ(w.m_totalLength, 500);
}

// Round trip of the program's own header with both 16-bit extremes among the samples, so a lost
// sign or a clipped value would show in the samples and in the peaks.
TEST_F(AWavFile, headerFromMakeWavHeaderReadsBack)
{
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321};
    const auto header = MakeWavHeader(22050, 16, static_cast<uint32_t>(samples.size()));
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int16_t s : samples) {
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    const fs::path p = Path("r.wav");
    WriteBytes(p, bytes);
    CWavPara w;
    ASSERT_EQ(w.ReadWave(p.string()), 0);
    EXPECT_EQ(w.m_sampleFreq, 22050);
    EXPECT_EQ(w.m_channelCount, 1);
    EXPECT_EQ(w.m_quantBit, 16);
    ASSERT_EQ(w.m_totalLength, static_cast<int32_t>(samples.size()));
    // Called with no LoadSection before it: the 16-bit loader does not need the other one to have
    // run.
    w.LoadSection16();
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(w.m_sectionSamples16[i], samples[i]) << i;
    EXPECT_EQ(w.m_peak[0], 32767);
    EXPECT_EQ(w.m_peak[1], -32768);
}

TEST(AWavOutputHeader, matchesTheSpecifiedLayout)
{
    // The third argument counts samples, not bytes: 1000 samples of 16 bits make the 2000 data
    // bytes of the golden header.
    const Header h = MakeWavHeader(44100, 16, 1000);
    Header expected = GoldenHeader(2000);
    EXPECT_EQ(h, expected);
    const Header h8 = MakeWavHeader(8000, 16, 0);
    EXPECT_EQ(h8, GoldenHeader(0, 1, 8000));
}

// Goes from stereo to mono and to a shorter length, so a channel count or length left over from
// the first file would show. The third read fails and must clear the length as well.
TEST_F(AWavFile, secondReadReplacesTheFirst)
{
    const fs::path a = Path("a.wav");
    const fs::path b = Path("b.wav");
    WriteBytes(a, Concat(GoldenHeader(2000, 2), InterleavedData(500, 2)));
    WriteBytes(b, Concat(GoldenHeader(600), InterleavedData(300, 1)));
    CWavPara w;
    ASSERT_EQ(w.ReadWave(a.string()), 0);
    ASSERT_EQ(w.ReadWave(b.string()), 0);
    EXPECT_EQ(w.m_channelCount, 1);
    EXPECT_EQ(w.m_totalLength, 300);
    EXPECT_EQ(w.m_path, b.string());
    EXPECT_EQ(w.ReadWave(Path("absent.wav").string()), 2);
    EXPECT_EQ(w.m_totalLength, 0);
    w.LoadSection();  // nothing to load, nothing to crash
}

TEST(AWavParaConstruction, hasTheSpecifiedDefaults)
{
    CWavPara w;
    EXPECT_EQ(w.m_sectionLimit, 441000);
    EXPECT_EQ(w.m_cacheLength, 13230000);
    EXPECT_EQ(w.m_overviewStep, 1);
    EXPECT_EQ(w.m_sliderUnits, 10000);
    // Exact comparison works because both sides come from the same float literal.
    EXPECT_EQ(w.m_noiseParameter, 0.00001f);
    EXPECT_EQ(w.m_channelCount, 1);
    EXPECT_EQ(w.m_totalLength, 0);
    EXPECT_EQ(w.m_sampleFreq, 0);
    EXPECT_FALSE(w.m_file);
    EXPECT_FALSE(w.m_sectionSamples);
    CWavPara limited(100000);
    EXPECT_EQ(limited.m_sectionLimit, 100000);
}

// Every number not given a starting value of its own starts at 0, and no
// array or file is held: a fresh object reads as "no data" everywhere.
TEST(AWavParaConstruction, startsWithEveryOtherNumberAtZero)
{
    // The braced list lives until the loop ends, so binding a reference to its elements is valid.
    // Both constructor forms go through the same checks.
    for (const CWavPara& w : {CWavPara(), CWavPara(100000)}) {
        EXPECT_EQ(w.m_readBufferSize, 0);
        EXPECT_EQ(w.m_peak, (std::array<int16_t, 6>{}));
        EXPECT_EQ(w.m_pathSize, 0);
        EXPECT_TRUE(w.m_path.empty());
        EXPECT_EQ(w.m_sectionLength, 0);
        EXPECT_EQ(w.m_cacheStart, 0);
        EXPECT_EQ(w.m_overviewLength, 0);
        EXPECT_EQ(w.m_sectionStart, 0);
        EXPECT_EQ(w.m_totalLength, 0);
        EXPECT_EQ(w.m_frameOffset, 0);
        EXPECT_EQ(w.m_frameOffsetMax, 0);
        EXPECT_EQ(w.m_samplesPerSliderUnit, 0.0);
        EXPECT_EQ(w.m_sampleFreq, 0);
        EXPECT_EQ(w.m_quantBit, 0);
        EXPECT_EQ(w.m_freqLow, 0);
        EXPECT_EQ(w.m_freqHigh, 0);
        EXPECT_EQ(w.m_dBLow, 0.0);
        EXPECT_EQ(w.m_dBHigh, 0.0);
        EXPECT_FALSE(w.m_sectionSamples16);
        EXPECT_FALSE(w.m_readBuffer);
        for (int c = 0; c < 2; ++c) {
            EXPECT_FALSE(w.m_cache[c]);
            EXPECT_FALSE(w.m_overview[c]);
        }
    }
}

// ------------------------------------------------------------ display range

struct RangeRow {
    // The four inputs of SetDisplayRange come first, then its result, then the four values the
    // object must hold afterwards.
    const char* name;
    int32_t rate;
    int32_t lowHz, highHz;
    double lowDb, highDb;
    int result;
    int32_t freqLow, freqHigh;
    double dBLow, dBHigh;
};

// Frequencies: an upper limit above half the rate or below 0 becomes half the rate, and a lower
// limit that is negative or above the upper one becomes 0. Levels: a positive upper level becomes
// 0, and a lower level above the upper one drops by 200, so -100 gives -300 and 10 gives -190.
// With no sampling rate the result is 3 and nothing is stored.
const RangeRow kRangeRows[] = {
    {"upperAboveNyquist16k", 16000, 0, 9000, -160.0, 0.0, 0, 0, 8000, -160.0, 0.0},
    {"upperBelowLower44k", 44100, 7000, 5000, -100.0, -120.0, 0, 0, 5000, -300.0, -120.0},
    {"positiveUpperLevel", 44100, 0, 8000, -100.0, 5.0, 0, 0, 8000, -100.0, 0.0},
    {"lowerAboveUpperLevel", 44100, 0, 8000, 10.0, -20.0, 0, 0, 8000, -190.0, -20.0},
    {"range0to30000", 44100, 0, 30000, -160.0, 0.0, 0, 0, 22050, -160.0, 0.0},
    {"negativeLow", 44100, -5, 8000, -160.0, 0.0, 0, 0, 8000, -160.0, 0.0},
    {"lowAboveNyquist", 44100, 30000, 8000, -160.0, 0.0, 0, 0, 8000, -160.0, 0.0},
    {"negativeHigh", 44100, 100, -1, -160.0, 0.0, 0, 100, 22050, -160.0, 0.0},
    {"noSamplingFrequency", 0, 0, 8000, -160.0, 0.0, 3, 11, 22, -1.0, -2.0},
};

class ADisplayRange : public ::testing::TestWithParam<RangeRow> {};

TEST_P(ADisplayRange, storesTheCorrectedValues)
{
    const RangeRow& r = GetParam();
    CWavPara w;
    // Set directly instead of reading a file; the rate is what the frequency limits are judged
    // against.
    w.m_sampleFreq = r.rate;
    // Sentinel values show whether anything was stored.
    w.m_freqLow = 11;
    w.m_freqHigh = 22;
    w.m_dBLow = -1.0;
    w.m_dBHigh = -2.0;
    EXPECT_EQ(w.SetDisplayRange(r.lowHz, r.highHz, r.lowDb, r.highDb), r.result);
    EXPECT_EQ(w.m_freqLow, r.freqLow);
    EXPECT_EQ(w.m_freqHigh, r.freqHigh);
    EXPECT_EQ(w.m_dBLow, r.dBLow);
    EXPECT_EQ(w.m_dBHigh, r.dBHigh);
}

INSTANTIATE_TEST_SUITE_P(Rows, ADisplayRange, ::testing::ValuesIn(kRangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ cache moves

// A small cache length (a public member that drives the block arithmetic)
// shows the moves on small files, for both channel counts; 100003 is not a
// multiple of the read chunk, so chunks meet the block's end.
TEST_F(AWavFile, smallCacheMovesTheBlockForMonoAndStereo)
{
    for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(channels);
        constexpr int64_t kPositions = 350000;
        std::vector<uint8_t> data = InterleavedData(kPositions, channels);
        // A channel-1 extreme at the very end, beyond the first block.
        data[data.size() - 2 * channels] = 0xFF;
        // Completes 0x7FFF, or 32767, low byte first, in the first channel of the last position.
        // Pattern stays within ±10000, so finding this peak proves that the scan goes on past the
        // first cached block.
        data[data.size() - 2 * channels + 1] = 0x7F;
        // What the file really holds: the pattern, except for the one sample patched above.
        auto expected = [](int64_t j, int c) -> int16_t {
            return j == kPositions - 1 && c == 0 ? int16_t{32767} : Pattern(j, c);
        };
        std::string name = "m";
        name += std::to_string(channels);
        name += ".wav";
        const fs::path p = Path(name);
        WriteBytes(p, Concat(GoldenHeader(static_cast<uint32_t>(data.size()), channels), data));

        CWavPara w(20000);
        // Has to be set before ReadWave, which fills the first block by this length.
        w.m_cacheLength = 100003;
        ASSERT_EQ(w.ReadWave(p.string()), 0);
        EXPECT_EQ(w.m_totalLength, kPositions);
        EXPECT_EQ(w.m_peak[0], 32767);
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(w.m_cache[c][100002], Pattern(100002, c));

        struct Move {
            int32_t sectionStart;
            int32_t expectCacheStart;
        };
        // Half the block is 100003 / 2 = 50001. A section at 80000 ends at 100000 and still fits;
        // one at 90000 ends at 110000, so the block moves to 39999. For 330000 the centred start
        // 279999 would run past the file and becomes 249997; for 10000 it would be -40001 and
        // becomes 0. The rows run in order on one object, each starting from the block the
        // previous one left.
        const Move moves[] = {
            {80000, 0},                       // inside the first block: no move
            {90000, 90000 - 50001},           // leaves the block: centred
            {200000, 200000 - 50001},
            {330000, 350000 - 100003},        // near the end: clamped
            {10000, 0},                       // near the start: raised to 0
        };
        for (const Move& m : moves) {
            SCOPED_TRACE(m.sectionStart);
            w.m_sectionStart = m.sectionStart;
            w.LoadSection();
            EXPECT_EQ(w.m_cacheStart, m.expectCacheStart);
            for (int32_t i = 0; i < w.m_sectionLength; ++i)
                ASSERT_EQ(w.m_sectionSamples[i], static_cast<double>(expected(m.sectionStart + i, 0))) << i;
            // Checks the whole block and both channels. Sections come from channel 1 alone, so
            // they would not reveal a second channel that failed to move along.
            for (int32_t i = 0; i < w.m_cacheLength; ++i)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(w.m_cache[c][i], expected(w.m_cacheStart + i, c)) << i;
        }
    }
}

// A read for sections only reads the first block and makes no overview and
// no peaks; every section still loads the file's samples.
TEST_F(AWavFile, sectionsOnlyReadServesTheSameSections)
{
    for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(channels);
        constexpr int64_t kPositions = 350000;
        const fs::path p = Path(channels == 1 ? "s1.wav" : "s2.wav");
        const std::vector<uint8_t> data = InterleavedData(kPositions, channels);
        WriteBytes(p, Concat(GoldenHeader(static_cast<uint32_t>(data.size()), channels), data));

        CWavPara w(20000);
        w.m_cacheLength = 100003;
        // Must be set before ReadWave, since it decides what that call works out.
        w.m_sectionsOnly = true;
        ASSERT_EQ(w.ReadWave(p.string()), 0);
        EXPECT_EQ(w.m_totalLength, kPositions);
        EXPECT_EQ(w.m_sectionLength, 20000);
        EXPECT_EQ(w.m_overviewLength, 0);
        EXPECT_EQ(w.m_peak, (std::array<int16_t, 6>{}));
        // The first start lies in the block already read; 200000 and 330000 lie beyond it, so
        // their samples have to be fetched from the file.
        for (int32_t start : {0, 200000, static_cast<int>(kPositions) - 20000}) {
            SCOPED_TRACE(start);
            w.m_sectionStart = start;
            w.LoadSection();
            for (int32_t i = 0; i < w.m_sectionLength; ++i)
                ASSERT_EQ(w.m_sectionSamples[i], static_cast<double>(Pattern(start + i, 0))) << i;
        }
    }
}

// Sections longer than half a cache block, and a section limit beyond the
// block, which is cut to the block: every section is read right wherever it
// lies.
TEST_F(AWavFile, longSectionsStayInsideTheMovedBlock)
{
    constexpr int64_t kPositions = 500;
    const fs::path p = Path("l.wav");
    WriteBytes(p, Concat(GoldenHeader(kPositions * 2), InterleavedData(kPositions, 1)));
    // The block is 100 long, so 80 is more than half of it, 100 fills it, and 300 exceeds it and
    // is cut to 100.
    const struct {
        int32_t limit;
        int32_t expectSection;
    } rows[] = {{80, 80}, {100, 100}, {300, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        CWavPara w(row.limit);
        w.m_cacheLength = 100;
        ASSERT_EQ(w.ReadWave(p.string()), 0);
        ASSERT_EQ(w.m_sectionLength, row.expectSection);
        // The limit itself is lowered, not just the length of this section.
        EXPECT_EQ(w.m_sectionLimit, row.expectSection);
        // The fourth start is the last one that fits: 420 for a section of 80, 400 for one of 100.
        // Centring alone is not enough here: for start 300 it would give a block of 250 to 349,
        // while a section of 80 needs samples up to 379. The samples are checked, not where the
        // block ends up.
        for (const int32_t start : {300, 0, 150, 400 - (row.expectSection - 100), 199}) {
            SCOPED_TRACE(start);
            w.m_sectionStart = start;
            w.LoadSection();
            w.LoadSection16();
            for (int32_t i = 0; i < w.m_sectionLength; ++i) {
                ASSERT_EQ(w.m_sectionSamples[i], static_cast<double>(Pattern(start + i, 0))) << i;
                ASSERT_EQ(w.m_sectionSamples16[i], Pattern(start + i, 0)) << i;
            }
        }
    }
}

// ------------------------------------------------------------ long file

// Sample at position j of the long file: cheap to write and to check.
int16_t LongPattern(int64_t j) { return static_cast<int16_t>(j * 2654435761u >> 16); }

TEST_F(AWavFile, twentyMinuteFileMovesTheCacheBlock)
{
    // Exactly four cache blocks of 13230000 positions, or 105840000 data bytes.
    constexpr int64_t kTotal = 52920000;  // 20 min at 44100 Hz
    const fs::path p = Path("long.wav");
    {
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const Header h = GoldenHeader(static_cast<uint32_t>(kTotal * 2));
        std::fwrite(h.data(), 1, h.size(), f);
        std::vector<uint8_t> chunk(1 << 20);
        for (int64_t j = 0; j < kTotal;) {
            // The buffer holds 524288 samples, so after 100 full rounds the last one writes the
            // remaining 491200.
            const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size() / 2), kTotal - j);
            for (int64_t i = 0; i < n; ++i) {
                // The product is computed in 64 bits and does not overflow at these positions; the
                // pattern keeps bits 16 to 31 of it. Neighbouring samples differ widely, so a
                // misplaced block shows at once.
                const auto v = static_cast<uint16_t>(LongPattern(j + i));
                chunk[2 * i] = static_cast<uint8_t>(v & 0xFF);
                chunk[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
            // Written in items of 2 bytes, so the return value counts samples and can be compared
            // with n.
            ASSERT_EQ(std::fwrite(chunk.data(), 2, static_cast<size_t>(n), f), static_cast<size_t>(n));
            j += n;
        }
        std::fclose(f);
    }

    CWavPara w;
    ASSERT_EQ(w.ReadWave(p.string()), 0);
    EXPECT_EQ(w.m_totalLength, kTotal);
    EXPECT_EQ(w.m_sectionLength, 441000);
    EXPECT_EQ(w.m_overviewStep, 41);
    // 52920000 / 41 rounded down; the remaining 29 positions get no entry of their own.
    EXPECT_EQ(w.m_overviewLength, 1290731);
    EXPECT_EQ(w.m_cacheStart, 0);
    EXPECT_EQ(w.m_readBufferSize, 65536 * 2);  // one read chunk, not a whole block
    EXPECT_EQ(w.m_cache[0][13230000 - 1], LongPattern(13230000 - 1));
    for (int32_t i = 0; i < w.m_overviewLength; i += 9973)
        ASSERT_EQ(w.m_overview[0][i], LongPattern(static_cast<int64_t>(i) * 41)) << i;
    // The stride of 9973 above does not land on the last entry, so it is checked here. It stands
    // for position 52919930.
    EXPECT_EQ(w.m_overview[0][1290730], LongPattern(int64_t{1290730} * 41));
    int16_t hi = INT16_MIN, lo = INT16_MAX;
    for (int64_t j = 0; j < kTotal; ++j) {
        hi = std::max(hi, LongPattern(j));
        lo = std::min(lo, LongPattern(j));
    }
    EXPECT_EQ(w.m_peak[0], hi);
    EXPECT_EQ(w.m_peak[1], lo);

    // A section inside the first block is served without a move.
    w.m_sectionStart = 13230000 - 441000;
    // The section ends exactly at the block's end, 12789000 + 441000 = 13230000, so a test for
    // leaving the block that is off by one would move it.
    w.LoadSection();
    EXPECT_EQ(w.m_cacheStart, 0);
    EXPECT_EQ(w.m_sectionSamples[440999], static_cast<double>(LongPattern(13230000 - 1)));

    // Minute 15: the block is centred on the section.
    w.m_sectionStart = 39690000;
    w.LoadSection();
    // Half a block before the section's start: 39690000 - 6615000.
    EXPECT_EQ(w.m_cacheStart, 33075000);
    for (int32_t i = 0; i < w.m_sectionLength; ++i)
        ASSERT_EQ(w.m_sectionSamples[i], static_cast<double>(LongPattern(39690000 + i))) << i;
    // Same section through the other loader: the block already covers it and must stay put.
    w.LoadSection16();
    EXPECT_EQ(w.m_cacheStart, 33075000);
    for (int32_t i = 0; i < w.m_sectionLength; ++i)
        ASSERT_EQ(w.m_sectionSamples16[i], LongPattern(39690000 + i)) << i;

    // Near the end the block start is clamped to total - cacheLength.
    w.m_sectionStart = static_cast<int32_t>(kTotal - 441000);
    w.LoadSection16();
    // Centring would put the start at 45864000 and the end past the file, so it is held at
    // 39690000.
    EXPECT_EQ(w.m_cacheStart, kTotal - 13230000);
    for (int32_t i = 0; i < w.m_sectionLength; ++i)
        ASSERT_EQ(w.m_sectionSamples16[i], LongPattern(kTotal - 441000 + i)) << i;

    // Back to the start: the block start is raised to 0.
    w.m_sectionStart = 1000;
    w.LoadSection();
    // 1000 - 6615000 is negative, hence 0.
    EXPECT_EQ(w.m_cacheStart, 0);
    EXPECT_EQ(w.m_sectionSamples[0], static_cast<double>(LongPattern(1000)));
}

}  // namespace
