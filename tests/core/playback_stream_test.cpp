// Sound-file formats, the lock-free byte ring and the streaming reader that
// feeds continuous play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "playback/ByteRing.h"
#include "playback/SoundFormat.h"
#include "playback/StreamSource.h"
#include "wav_builder.h"
#include "wave/CWavPara.h"

#include <unistd.h>

using namespace playback;

namespace {

// Only the low 16 bits are written and higher bits are dropped, so a signed sample cast to
// uint16_t can be passed as it is. 0x1234 becomes the bytes 34 12.
void Put16LE(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void Put32LE(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back((x >> (8 * i)) & 0xFF);
}
void Put16BE(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back((x >> 8) & 0xFF);
    v.push_back(x & 0xFF);
}
void Put32BE(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 3; i >= 0; --i)
        v.push_back((x >> (8 * i)) & 0xFF);
}
// Copies exactly four characters and no terminator, so a shorter tag needs its padding written
// out, as in "fmt " with the trailing space.
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// Sample bytes with a pattern that shows any shift or lost byte.
std::vector<uint8_t> Pattern(std::size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    // The factor 7 alone would repeat every 256 bytes. Adding i / 251 moves the pattern on, so
    // byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1. The whole sequence repeats after 251 *
    // 128 = 32128 bytes, so a shift by a power of two still shows.
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return data;
}

// The canonical 44-byte layout followed by the data.
std::vector<uint8_t> Wave(int channels, int rate, int bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> w;
    // Bytes in one frame, for example 2 * 16 / 8 = 4. The byte rate and the block field below both
    // come from it, which keeps the header consistent.
    const int block = channels * bits / 8;
    PutTag(w, "RIFF");
    // The RIFF size counts what follows the size field: 4 bytes for WAVE, 24 for the fmt chunk and
    // 8 for the data header make 36. With 400 data bytes the field holds 436.
    Put32LE(w, 36 + static_cast<uint32_t>(data.size()));
    PutTag(w, "WAVE");
    PutTag(w, "fmt ");
    Put32LE(w, 16);
    Put16LE(w, 1);
    Put16LE(w, channels);
    Put32LE(w, rate);
    Put32LE(w, rate * block);
    Put16LE(w, block);
    Put16LE(w, bits);
    PutTag(w, "data");
    Put32LE(w, static_cast<uint32_t>(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

// The reader's limit and the file size both come from the same vector, so a shortened vector looks
// like a shortened file to the parser.
std::optional<PcmFormat> ParseWaveBytes(const std::vector<uint8_t>& bytes)
{
    return ParseWave(MemoryReader(bytes.data(), bytes.size()), bytes.size());
}

TEST(WaveFormat, readsTheCanonicalLayout)
{
    const auto f = ParseWaveBytes(Wave(2, 44100, 16, Pattern(400)));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, SoundFileType::Wave);
    EXPECT_EQ(f->channels, 2);
    EXPECT_EQ(f->sampleRate, 44100);
    EXPECT_EQ(f->bitsPerSample, 16);
    EXPECT_TRUE(f->isSigned);
    EXPECT_FALSE(f->bigEndian);
    // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header come before the first sample.
    EXPECT_EQ(f->dataOffset, 44u);
    EXPECT_EQ(f->dataLength, 400u);
    EXPECT_EQ(f->BlockAlign(), 4);
    EXPECT_EQ(DescribeFormat(*f), "Data encoding: PCM signed little endian\nSampling rate: 44100\n"
                                  "Bits per sample: 16\nNumber of channels: 2\n");
}

struct HeaderChange {
    const char* name;
    // The new bytes overwrite and are not inserted, so the fields behind them stay in place. In
    // this layout the channel count is at 22, the sample size at 34 and the data tag at 36.
    std::size_t offset;  // byte of the golden header to change
    std::vector<uint8_t> bytes;
};

// Continuous play opens exactly the WAV files the reader reads: the same
// header walk decides for both.
TEST(WaveFormat, playsExactlyWhatTheReaderReads)
{
    const std::vector<uint8_t> golden = Wave(1, 16000, 16, Pattern(64));
    // The table holds no expected verdicts. The loop at the end only compares the two readers, so
    // a row in which both refuse the file passes as well.
    const HeaderChange changes[] = {
        {"golden", 0, {}},
        {"notRiff", 0, {'R', 'I', 'F', 'X'}},
        {"notWave", 8, {'W', 'A', 'V', 'X'}},
        {"fmtSizeNotLookedAt", 16, {14, 0, 0, 0}},
        {"floatTagWith16Bits", 20, {3, 0}},  // the canonical layout: read as 16-bit
        {"noChannels", 22, {0, 0}},
        {"threeChannels", 22, {3, 0}},
        {"bits24", 34, {24, 0}},
        {"bits40", 34, {40, 0}},
        {"noDataChunk", 36, {'d', 'a', 't', 'x'}},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const HeaderChange& c : changes) {
        std::vector<uint8_t> bytes = golden;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        files.emplace_back(c.name, bytes);
    }
    using namespace wavbuild;
    // These files have other chunk lists or sample sizes, so they are built from chunks and not
    // patched from the golden bytes.
    const Samples s24 = MakeSamples(Stored::Int24, 2, 100);
    const Samples sf = MakeSamples(Stored::Float32, 1, 100);
    files.emplace_back("int24Extensible", Riff({{"fmt ", Fmt(Stored::Int24, 2, 44100, true)}, {"data", s24.data}}));
    files.emplace_back("floatAfterList",
                       Riff({{"LIST", {'I', 'N', 'F', 'O', 'x'}}, {"fmt ", Fmt(Stored::Float32, 1, 44100, false, true)},
                             {"data", sf.data}}));
    files.emplace_back("float64", Riff({{"fmt ", Fmt(Stored::Float64, 1, 44100)}, {"data", Bytes(80, 0)}}));
    files.emplace_back("sixChannels", Riff({{"fmt ", Fmt(Stored::Int16, 6, 44100, true)}, {"data", Bytes(120, 0)}}));
    files.emplace_back("empty", std::vector<uint8_t>{});
    // Forty bytes end just behind the data tag, before its length field.
    files.emplace_back("cutInsideTheHeader", std::vector<uint8_t>(golden.begin(), golden.begin() + 40));

    // mkdtemp replaces the X characters in place, so this has to be a writable array. The name it
    // makes is new for each run, so parallel runs do not meet.
    char dir[] = "/tmp/larkspan-play-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = std::string(dir) + "/" + name + ".wav";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // data() of an empty vector may be null, so fwrite is left out. The open alone has already
        // made the zero-length file that this case needs.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing writes out the buffered bytes. If ReadWave ran before this, it could find a
        // short or empty file.
        std::fclose(f);
        CWavPara reader;
        const bool read = reader.ReadWave(path) == 0;
        EXPECT_EQ(ParseWaveBytes(bytes).has_value(), read) << reader.m_readFailure;
        std::remove(path.c_str());
    }
    // rmdir removes only an empty directory, which is why each file is removed inside the loop.
    rmdir(dir);
}

// A rate no device plays is the one thing continuous play adds.
TEST(WaveFormat, refusesRatesNoDevicePlays)
{
    // Zero, a value just above 384000, and a value with only the top bit set, which turns negative
    // when held in a signed 32-bit integer.
    for (const uint32_t rate : {0u, 384001u, 0x80000000u}) {
        std::vector<uint8_t> bytes = Wave(1, 16000, 16, Pattern(64));
        for (int i = 0; i < 4; ++i)
            bytes[24 + i] = static_cast<uint8_t>((rate >> (8 * i)) & 0xFF);
        EXPECT_FALSE(ParseWaveBytes(bytes)) << rate;
    }
    // Cut inside the header.
    const std::vector<uint8_t> golden = Wave(1, 16000, 16, Pattern(64));
    // The fmt chunk is complete here, but the length of the data chunk is missing.
    EXPECT_FALSE(ParseWaveBytes(std::vector<uint8_t>(golden.begin(), golden.begin() + 40)));
    EXPECT_FALSE(ParseWaveBytes({}));
}

TEST(WaveFormat, cutsTheDataToTheFileAndToWholeFrames)
{
    // 402 bytes are 100 frames of 4 bytes and half a frame more. The changed length field reads
    // 65535, which is first limited to the 402 bytes present and then rounded down to 400.
    std::vector<uint8_t> bytes = Wave(2, 22050, 16, Pattern(402));
    bytes[40] = 0xFF;  // the header promises far more than is there
    bytes[41] = 0xFF;
    const auto f = ParseWaveBytes(bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->dataLength, 400u);
}

TEST(WaveFormat, skipsOtherChunksAndReadsEightBitData)
{
    std::vector<uint8_t> canonical = Wave(1, 8000, 8, Pattern(10));
    // The first 36 bytes are the RIFF header and the fmt chunk, so the extra chunk lands between
    // the format and the data. The copied RIFF size is not raised for it, and the file must still
    // be read.
    std::vector<uint8_t> bytes(canonical.begin(), canonical.begin() + 36);
    PutTag(bytes, "LIST");
    Put32LE(bytes, 3);  // odd: one pad byte follows
    bytes.insert(bytes.end(), {'a', 'b', 'c', 0});
    bytes.insert(bytes.end(), canonical.begin() + 36, canonical.end());
    const auto f = ParseWaveBytes(bytes);
    ASSERT_TRUE(f);
    // The usual 44 plus 12 for the added chunk: 8 of header, 3 of content and 1 pad byte. Without
    // counting the pad byte the walk would look for the next tag one byte too early.
    EXPECT_EQ(f->dataOffset, 56u);
    EXPECT_EQ(f->dataLength, 10u);
    EXPECT_FALSE(f->isSigned);
    // The expected text has 41 characters, so the lines after the encoding are left out of the
    // comparison.
    EXPECT_EQ(DescribeFormat(*f).substr(0, 41), "Data encoding: PCM unsigned little endian");
}

TEST(WaveFormat, needsTheFormatBeforeTheData)
{
    std::vector<uint8_t> bytes;
    PutTag(bytes, "RIFF");
    Put32LE(bytes, 100);
    PutTag(bytes, "WAVE");
    // The data chunk is reached with no fmt chunk read, so nothing tells the size of a frame.
    PutTag(bytes, "data");
    Put32LE(bytes, 4);
    Put32LE(bytes, 0);
    EXPECT_FALSE(ParseWaveBytes(bytes));
}

// Builds FORM, COMM and SSND with every number big endian. `skip` puts that many zero bytes before
// the first sample and states them in the SSND offset field. The rate is fixed: the exponent
// 0x400E less the bias 0x3FFF is 15, and the top mantissa word 0xAC44 is 44100.
std::vector<uint8_t> Aiff(int channels, int bits, const std::vector<uint8_t>& data, uint32_t skip = 0)
{
    std::vector<uint8_t> a;
    PutTag(a, "FORM");
    // 4 bytes for the AIFF type, 26 for the COMM chunk with its header, and 16 for the SSND header
    // with its offset and block size fields.
    Put32BE(a, static_cast<uint32_t>(4 + 26 + 16 + skip + data.size()));
    PutTag(a, "AIFF");
    PutTag(a, "COMM");
    Put32BE(a, 18);
    Put16BE(a, channels);
    // COMM counts frames and not bytes: 40 bytes of 16-bit stereo give 40 / 4 = 10.
    Put32BE(a, static_cast<uint32_t>(data.size() / (channels * bits / 8)));
    Put16BE(a, bits);
    // 44100 as an 80-bit extended value.
    a.insert(a.end(), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    PutTag(a, "SSND");
    // The chunk length includes the two 4-byte fields that follow it, hence the 8.
    Put32BE(a, static_cast<uint32_t>(8 + skip + data.size()));
    Put32BE(a, skip);
    Put32BE(a, 0);
    a.insert(a.end(), skip, 0);
    a.insert(a.end(), data.begin(), data.end());
    return a;
}

TEST(AiffFormat, readsSixteenBitBigEndianData)
{
    const std::vector<uint8_t> bytes = Aiff(2, 16, Pattern(40), 4);
    const auto f = ParseAiff(MemoryReader(bytes.data(), bytes.size()), bytes.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, SoundFileType::Aiff);
    EXPECT_EQ(f->sampleRate, 44100);
    EXPECT_EQ(f->channels, 2);
    EXPECT_TRUE(f->bigEndian);
    // FORM header, COMM chunk, SSND header and the 4 skipped bytes: 58. A parser that ignored the
    // offset field would give 54.
    EXPECT_EQ(f->dataOffset, 12u + 26 + 16 + 4);
    EXPECT_EQ(f->dataLength, 40u);
    // The same bytes must not pass as a wave file, so the two parsers do not both claim one file.
    EXPECT_FALSE(ParseWave(MemoryReader(bytes.data(), bytes.size()), bytes.size()));
}

TEST(AiffFormat, rejectsEightBitAndWaveFiles)
{
    // The file is well formed apart from its sample size, so the size alone decides.
    const std::vector<uint8_t> eight = Aiff(1, 8, Pattern(10));
    EXPECT_FALSE(ParseAiff(MemoryReader(eight.data(), eight.size()), eight.size()));
    const std::vector<uint8_t> wave = Wave(1, 16000, 16, Pattern(10));
    EXPECT_FALSE(ParseAiff(MemoryReader(wave.data(), wave.size()), wave.size()));
}

// Each turn writes up to 5 bytes and reads up to 3, so the ring fills until the room left limits
// the writes. The 40 bytes pass through the requested 16 more than once, which forces the wrap.
TEST(ByteRingTest, keepsOrderAcrossTheWrap)
{
    ByteRing ring(16);
    ASSERT_TRUE(ring.Ok());
    const std::vector<uint8_t> data = Pattern(40);
    std::vector<uint8_t> out;
    std::size_t written = 0;
    while (out.size() < data.size()) {
        std::size_t room = 0;
        // The pointer comes with the room that can be written in one piece, since memcpy does not
        // go around the end. Near the wrap this can be less than the free space.
        uint8_t* at = ring.WritePointer(room);
        const std::size_t n = std::min<std::size_t>({room, 5, data.size() - written});
        std::memcpy(at, data.data() + written, n);
        // The commit has to follow the copy, because it hands the bytes to the reading side.
        ring.CommitWrite(n);
        written += n;
        uint8_t buf[16];
        const std::size_t got = ring.Read(buf, 3);
        out.insert(out.end(), buf, buf + got);
        ASSERT_LE(ring.Available(), ring.Capacity());
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(ring.FreeSpace(), ring.Capacity());
}

struct TempFile {
    // A member initialiser runs before the constructor body, so the file is open when the bytes
    // are written. A file from tmpfile disappears when it is closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
    explicit TempFile(const std::vector<uint8_t>& bytes)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
        // Pushes the bytes out of the stream buffer into the file. The stream position stays at
        // the end, so whoever reads must seek first.
        std::fflush(file.get());
    }
};

// Pulls everything the source gives, in pieces of `piece` bytes, waiting
// while the reader is behind; stops after a generous time in case it hangs.
std::vector<uint8_t> PullAll(StreamSource& source, std::size_t piece, int blockAlign)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(piece);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!source.Drained() && std::chrono::steady_clock::now() < deadline) {
        const std::size_t n = source.Pull(buf.data(), piece);
        // Holds even when `piece` is no multiple of the frame: with 1003 bytes asked for and
        // 4-byte frames, at most 1000 may come.
        EXPECT_EQ(n % blockAlign, 0u);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        // Zero bytes can mean that the reader is behind, so only Drained() ends the loop early.
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tells a finished stream from a timeout. An ASSERT cannot be used here, as the function
    // returns a value.
    EXPECT_TRUE(source.Drained());
    return out;
}

TEST(StreamSourceTest, deliversTheFileFromTheStartOffsetOn)
{
    const std::vector<uint8_t> data = Pattern(4 * 200000);  // larger than the ring many times
    TempFile temp(Wave(2, 44100, 16, data));
    const auto format = ParseWave(FileReader(temp.file.get()), *FileSize(temp.file.get()));
    ASSERT_TRUE(format);
    StreamSource source(temp.file.get(), *format, StreamSource::kChunk);
    ASSERT_TRUE(source.Ok());

    // Offsets count bytes of sample data, not bytes of the file, so the header is not included.
    // This one is the start of frame 12345.
    const uint64_t offset = 4 * 12345;
    source.Start(offset);
    EXPECT_EQ(source.Position(), offset);
    // An odd piece size makes every pull stop short of the request to keep frames whole.
    const std::vector<uint8_t> got = PullAll(source, 1003, 4);
    EXPECT_EQ(got.size(), data.size() - offset);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + offset));
    EXPECT_EQ(source.Position(), data.size());
}

TEST(StreamSourceTest, restartsOnWholeFramesAndEndsAtTheEnd)
{
    const std::vector<uint8_t> data = Pattern(4 * 1000);
    TempFile temp(Wave(2, 44100, 16, data));
    const auto format = ParseWave(FileReader(temp.file.get()), *FileSize(temp.file.get()));
    ASSERT_TRUE(format);
    StreamSource source(temp.file.get(), *format);

    source.Start(4 * 10 + 3);  // inside a frame: back to its start
    EXPECT_EQ(source.Position(), 40u);
    std::vector<uint8_t> got = PullAll(source, 4096, 4);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 40));
    EXPECT_EQ(got.size(), data.size() - 40);

    // Starting behind the end leaves the source drained at once, with no pull needed. The source
    // was already run to its end before, so this also covers a restart.
    source.Start(1u << 30);  // behind the end
    EXPECT_TRUE(source.Drained());
    uint8_t buf[64];
    EXPECT_EQ(source.Pull(buf, sizeof buf), 0u);
}

TEST(StreamSourceTest, endsWhereATruncatedFileEnds)
{
    const std::vector<uint8_t> data = Pattern(2 * 300000);
    std::vector<uint8_t> bytes = Wave(1, 16000, 16, data);
    const auto format = ParseWaveBytes(bytes);  // parsed from the whole file
    ASSERT_TRUE(format);
    bytes.resize(bytes.size() - 200001);        // then the file loses its tail
    TempFile temp(bytes);
    StreamSource source(temp.file.get(), *format, StreamSource::kChunk);
    source.Start(0);
    const std::vector<uint8_t> got = PullAll(source, 2048, 2);
    // The cut leaves 399999 of the 600000 bytes. The last one is half a sample and is dropped, so
    // 399998 arrive although the format still promises them all.
    EXPECT_EQ(got.size(), data.size() - 200002);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
}

// Samples of other sizes come out as the 16-bit values the reader makes of
// them, from any frame on.
TEST(StreamSourceTest, convertsOtherSampleSizesAsTheReaderDoes)
{
    using namespace wavbuild;
    struct Row {
        const char* name;
        Stored stored;
        int channels;
        bool extensible;
    };
    const Row rows[] = {
        {"unsigned8Mono", Stored::UInt8, 1, false},
        {"int24ExtensibleStereo", Stored::Int24, 2, true},
        {"int32Mono", Stored::Int32, 1, false},
        {"float32Stereo", Stored::Float32, 2, false},
    };
    // From frame 1234 on 88767 frames remain, which the pulls of 250 or 500 frames do not divide,
    // so the last pull is a short one.
    const int frames = 90001;  // several rings' worth
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Samples samples = MakeSamples(row.stored, row.channels, frames);
        TempFile temp(Riff({{"fmt ", Fmt(row.stored, row.channels, 44100, row.extensible, true)},
                            {"LIST", {'I', 'N', 'F', 'O'}},
                            {"data", samples.data}}));
        const auto format = ParseWave(FileReader(temp.file.get()), *FileSize(temp.file.get()));
        ASSERT_TRUE(format);
        StreamSource source(temp.file.get(), *format, StreamSource::kChunk);
        ASSERT_TRUE(source.Ok());
        EXPECT_EQ(source.Format().bitsPerSample, 16);
        // Lengths are given in converted bytes. For the 24-bit stereo row this is 90001 * 4 =
        // 360004, while the file holds 540006.
        EXPECT_EQ(source.Format().dataLength, static_cast<uint64_t>(frames) * row.channels * 2);
        EXPECT_EQ(source.SourceFormat().bitsPerSample, 8 * ContainerBytes(row.stored));

        const int first = 1234;
        // The start offset counts converted bytes too. Frame 1234 of the 24-bit stereo row is
        // asked for as 4936 but lies 7404 bytes into the file's data.
        source.Start(static_cast<uint64_t>(first) * row.channels * 2);
        const std::vector<uint8_t> got = PullAll(source, 1000, row.channels * 2);
        std::vector<uint8_t> expected;
        // The expected samples are stored per channel, while the stream interleaves them, so the
        // frame loop is the outer one.
        for (int j = first; j < frames; ++j)
            for (int c = 0; c < row.channels; ++c)
                Put16LE(expected, static_cast<uint16_t>(samples.expected[c][j]));
        // Comparing inside EXPECT_TRUE keeps a failure from printing the vectors; the sizes are
        // shown instead.
        EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " expected";
    }
}

}  // namespace
