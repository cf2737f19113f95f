// ReadWave on WAV files as recorders, editors and converters write them:
// chunks in any order, odd sizes padded, extensible headers, samples of 8,
// 12, 16, 20, 24 and 32 bits and float; the samples read compared with the
// samples written.  Files the program still cannot read, and paths that are
// no regular file, are refused with a reason.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wav_builder.h"
#include "wave/CWavPara.h"

namespace fs = std::filesystem;
using namespace wavbuild;

namespace {

// A temporary folder of its own for each test, removed afterwards.
class WavLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/larkspan-layout-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir_ / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        return path;
    }
    fs::path dir_;
};

constexpr uint32_t kRate = 22050;
constexpr int kFrames = 3001;  // odd: 8-bit mono data needs a pad byte

// A file in one layout: the chunks around the samples, in file order.
struct LayoutRow {
    const char* name;
    Stored stored;
    int channels;
    std::function<std::vector<Chunk>(const Bytes& fmt, const Bytes& data)> chunks;
    bool extensible = false;
    bool withCbSize = false;
    // Expected outcome: 0 with every sample compared, or the refusal and a
    // phrase of its reason.
    int result = 0;
    const char* reason = "";
};

std::vector<Chunk> Plain(const Bytes& fmt, const Bytes& data) { return {{"fmt ", fmt}, {"data", data}}; }

// The bytes of a literal, embedded zeros included.
template <std::size_t N>
Bytes Text(const char (&s)[N])
{
    return Bytes(s, s + N - 1);
}

const LayoutRow kLayouts[] = {
    {"canonical16Mono", Stored::Int16, 1, Plain},
    {"listAndFactBeforeData16Stereo", Stored::Int16, 2,
     [](const Bytes& fmt, const Bytes& data) {
         return std::vector<Chunk>{{"fmt ", fmt},
                                   {"LIST", Text("INFOISFT\x0e\0\0\0Lavf60.3.100\0\0")},
                                   {"fact", {0xB9, 0x0B, 0, 0}},
                                   {"data", data}};
     }},
    {"junkOddSizesAndTrailingId3", Stored::Int16, 1,
     [](const Bytes& fmt, const Bytes& data) {
         return std::vector<Chunk>{{"JUNK", Text("odd")},  // 3 bytes + a pad byte
                                   {"bext", Bytes(603, 0x20)},
                                   {"fmt ", fmt},
                                   {"LIST", Text("INFOIART\x05\0\0\0name\0")},
                                   {"data", data},
                                   {"id3 ", Text("ID3\x04")}};
     }},
    {"dataBeforeFmt", Stored::Int16, 2,
     [](const Bytes& fmt, const Bytes& data) { return std::vector<Chunk>{{"data", data}, {"fmt ", fmt}}; }},
    {"fmtWithCbSize16", Stored::Int16, 1, Plain, false, true},
    {"extensible16Stereo", Stored::Int16, 2, Plain, true},
    {"unsigned8MonoOddData", Stored::UInt8, 1,
     [](const Bytes& fmt, const Bytes& data) {
         return std::vector<Chunk>{{"fmt ", fmt}, {"data", data}, {"LIST", Text("INFOICMT\x02\0\0\0x\0")}};
     }},
    {"unsigned8Stereo", Stored::UInt8, 2, Plain},
    {"twelveBitInSixteen", Stored::Int12, 1, Plain},
    {"twentyBitInTwentyFour", Stored::Int20, 2, Plain},
    {"int24Mono", Stored::Int24, 1, Plain},
    {"int24ExtensibleStereo", Stored::Int24, 2, Plain, true},
    {"int32Mono", Stored::Int32, 1, Plain},
    {"int24ValidInInt32Extensible", Stored::Int24In32, 2, Plain, true},
    {"float32WithFactChunk", Stored::Float32, 1,
     [](const Bytes& fmt, const Bytes& data) {
         return std::vector<Chunk>{{"fmt ", fmt}, {"fact", {0xB9, 0x0B, 0, 0}}, {"PEAK", Bytes(24, 1)}, {"data", data}};
     },
     false, true},
    {"float32ExtensibleStereo", Stored::Float32, 2, Plain, true},
    {"float32SixteenByteFmt", Stored::Float32, 2, Plain},
    // Refused.
    {"threeChannels", Stored::Int16, 3, Plain, false, false, 4, "3 channels"},
    {"sixChannelsExtensible", Stored::Int24, 6, Plain, true, false, 4, "6 channels"},
    {"float64", Stored::Float64, 1, Plain, false, true, 5, "64-bit floating-point"},
    {"noDataChunk", Stored::Int16, 1,
     [](const Bytes& fmt, const Bytes&) { return std::vector<Chunk>{{"fmt ", fmt}, {"LIST", Text("INFO")}}; }, false,
     false, 2, "no \"data\" chunk"},
    {"noFmtChunk", Stored::Int16, 1,
     [](const Bytes&, const Bytes& data) { return std::vector<Chunk>{{"LIST", Text("INFO")}, {"data", data}}; },
     false, false, 2, "no \"fmt \" chunk"},
};

class AWavLayout : public WavLayoutTest, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(AWavLayout, readsTheSamplesWrittenOrSaysWhyNot)
{
    const LayoutRow& row = GetParam();
    const Samples samples = MakeSamples(row.stored, row.channels, kFrames);
    const Bytes fmt = Fmt(row.stored, row.channels, kRate, row.extensible, row.withCbSize);
    const std::string path = Write("f.wav", Riff(row.chunks(fmt, samples.data)));

    CWavPara w;
    const int result = w.ReadWave(path);
    ASSERT_EQ(result, row.result) << w.m_readFailure;
    if (row.result != 0) {
        EXPECT_EQ(w.m_totalLength, 0);
        EXPECT_NE(w.m_readFailure.find(row.reason), std::string::npos) << w.m_readFailure;
        return;
    }
    EXPECT_EQ(w.m_readFailure, "");
    EXPECT_EQ(w.m_sampleFreq, static_cast<int32_t>(kRate));
    EXPECT_EQ(w.m_channelCount, row.channels);
    EXPECT_EQ(w.m_quantBit, 16);
    ASSERT_EQ(w.m_totalLength, kFrames);
    for (int c = 0; c < row.channels; ++c)
        for (int j = 0; j < kFrames; ++j)
            ASSERT_EQ(w.m_cache[c][j], samples.expected[c][j]) << "channel " << c << " frame " << j;
    w.LoadSection16();
    for (int j = 0; j < kFrames; ++j)
        ASSERT_EQ(w.m_sectionSamples16[j], samples.expected[0][j]) << j;
}

INSTANTIATE_TEST_SUITE_P(Rows, AWavLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Files whose audio is compressed name their format; a file with no RIFF
// header says so.
TEST_F(WavLayoutTest, compressedAndForeignFilesAreRefusedWithTheirReason)
{
    struct Row {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // A compressed format's "fmt " chunk: its tag and bits, then cbSize and
    // that many bytes of its own.
    auto compressedFmt = [](uint16_t tag, uint16_t bits, uint16_t extra) {
        Bytes b = Fmt(Stored::Int16, 2, 44100);
        b[0] = static_cast<uint8_t>(tag & 0xFF);
        b[1] = static_cast<uint8_t>(tag >> 8);
        b[14] = static_cast<uint8_t>(bits);
        Put16(b, extra);
        b.insert(b.end(), extra, 0);
        return b;
    };
    const Bytes mp3Fmt = compressedFmt(0x55, 0, 12);    // MPEG layer 3
    const Bytes adpcmFmt = compressedFmt(0x02, 4, 32);  // Microsoft ADPCM
    const Bytes otherSub = Fmt(Stored::Int16, 2, 44100, true, false, 0x0092);
    const Bytes extensible = Fmt(Stored::Int16, 2, 44100, true);
    const Row rows[] = {
        {"mp3", Riff({{"fmt ", mp3Fmt}, {"data", Bytes(100, 1)}}), "format tag 0x0055, MPEG layer 3"},
        {"adpcm", Riff({{"fmt ", adpcmFmt}, {"data", Bytes(100, 1)}}), "format tag 0x0002, Microsoft ADPCM"},
        {"extensibleAc3", Riff({{"fmt ", otherSub}, {"data", Bytes(100, 1)}}), "compressed sub-format (0x0092)"},
        {"shortExtensible", Riff({{"fmt ", Bytes(extensible.begin(), extensible.begin() + 18)}, {"data", Bytes(100, 1)}}),
         "\"fmt \" chunk is too short (18 bytes)"},
        {"textFile", Text("just some text, long enough to have a header's length........."), "not a RIFF WAVE file"},
        {"avi", Text("RIFF\x10\0\0\0AVI LIST"), "not of the WAVE form"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CWavPara w;
        EXPECT_EQ(w.ReadWave(Write(std::string(r.name) + ".wav", r.bytes)), 2);
        EXPECT_NE(w.m_readFailure.find(r.reason), std::string::npos) << w.m_readFailure;
    }
}

// Moving the cache block re-reads the file through the conversion.
TEST_F(WavLayoutTest, cacheMovesOfA24BitFileReadTheSameSamples)
{
    const int frames = 250000;
    const Samples samples = MakeSamples(Stored::Int24, 2, frames);
    const std::string path =
        Write("long24.wav", Riff({{"LIST", Text("INFO")}, {"fmt ", Fmt(Stored::Int24, 2, kRate, true)},
                                  {"data", samples.data}}));
    CWavPara w(20000);
    w.m_cacheLength = 100003;
    ASSERT_EQ(w.ReadWave(path), 0) << w.m_readFailure;
    for (const int32_t start : {150000, 229999, 5}) {
        SCOPED_TRACE(start);
        w.m_sectionStart = start;
        w.LoadSection();
        for (int32_t i = 0; i < w.m_sectionLength; ++i)
            ASSERT_EQ(w.m_sectionSamples[i], samples.expected[0][start + i]) << i;
        for (int32_t i = 0; i < std::min(w.m_cacheLength, frames - w.m_cacheStart); ++i)
            ASSERT_EQ(w.m_cache[1][i], samples.expected[1][w.m_cacheStart + i]) << i;
    }
}

// A named pipe blocks whoever opens it for reading until a writer comes.  If
// the reader ever opened one, this helper is the writer that comes after
// five seconds, so that the test ends (and fails) instead of hanging.
class PipeWriterAfter {
public:
    explicit PipeWriterAfter(const std::string& path)
        : m_thread([this, path] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
              while (!m_done && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (m_done)
                  return;
              const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    ~PipeWriterAfter()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

TEST_F(WavLayoutTest, pipesDevicesAndFoldersAreRefusedAtOnce)
{
    const std::string fifo = (dir_ / "pipe.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir_ / "folder.wav").string();
    fs::create_directory(folder);
    struct Row {
        std::string path;
        const char* reason;
    };
    const Row rows[] = {
        {fifo, "not a regular file (a named pipe)"},
        {folder, "not a regular file (a directory)"},
        {"/dev/null", "not a regular file (a device)"},
        {(dir_ / "absent.wav").string(), "cannot open the file: No such file or directory"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        PipeWriterAfter writer(fifo);
        CWavPara w;
        EXPECT_EQ(w.ReadWave(r.path), 2);
        // A read that had waited for the writer would have found no RIFF
        // header instead.
        EXPECT_EQ(w.m_readFailure, r.reason);
        EXPECT_EQ(w.m_totalLength, 0);
    }
}

}  // namespace
