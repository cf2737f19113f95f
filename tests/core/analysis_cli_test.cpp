// larkspan-cli: command-line errors, and the files that its commands write
// compared with the analysis run directly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/CWorkMemory.h"
#include "analysis/Spectrogram.h"
#include "analysis/Spectrum.h"
#include "analysis/cli/CliCommands.h"
#include "canvas/SpectrogramPicture.h"
#include "analysis_signals.h"
#include "wave/CWavPara.h"

namespace {

namespace fs = std::filesystem;

// Checks the commands by their status, their messages and the files they leave behind. Each test
// gets a temporary folder with a short 16 kHz recording, and most call RunCli in this process with
// string streams for its output. Expected matrices come from running the analysis functions
// directly on the same samples and are compared byte for byte. RunCliProcess starts the real
// program instead, for inputs that could block the caller. Output checked after a run must be read
// before the next one, which overwrites it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this test's own, whatever else runs on the machine.
        char templ[] = "/tmp/larkspan-cli-XXXXXX";
        // mkdtemp replaces the X's in the array itself, so the template has to be a writable local
        // and not a string literal.
        ASSERT_NE(mkdtemp(templ), nullptr);
        m_dir = templ;
        // The samples are kept as well as written, because the bytewise comparisons need them to
        // match what the commands read back from the 16-bit file.
        m_samples = analysis_signals::SpeechLike(30000, 16000, 13);
        m_wav = (m_dir / "talk.wav").string();
        analysis_signals::WriteMonoWav16(m_wav, m_samples, 16000);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    int Run(const std::vector<std::string>& args)
    {
        // Both streams are emptied first, so a check sees the text of the latest command alone.
        m_out.str("");
        m_err.str("");
        return RunCli(args, m_out, m_err);
    }

    static std::vector<double> ReadDoubles(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
        // The division drops an incomplete last value, and a missing file yields an empty vector,
        // so callers check the size before they compare contents.
        std::vector<double> values(bytes.size() / 8);
        std::memcpy(values.data(), bytes.data(), values.size() * 8);  // little-endian host
        return values;
    }

    fs::path m_dir;
    std::string m_wav;
    std::vector<double> m_samples;
    std::ostringstream m_out, m_err;
};

TEST_F(CliTest, reportsEveryCommandLineErrorAsOneLineAndStatusTwo)
{
    // The input files named here are not created by the test, so a usage status instead of
    // kCliFailed shows that the arguments are judged before a file is opened. 3.5e38 lies just
    // above the largest float, about 3.4028e38.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"transcode", "x.wav"},
        {"info"},
        {"spectrogram", "x.wav"},                                    // no --out
        {"spectrogram", "x.wav", "--out"},                           // no value
        {"spectrogram", "x.wav", "--out", "d", "--fft", "3000"},
        {"spectrogram", "x.wav", "--out", "d", "--hop", "12x"},
        {"spectrogram", "x.wav", "--out", "d", "--hop", "0"},
        {"spectrogram", "x.wav", "--out", "d", "--noise", "nan"},
        // Beyond the single-precision range the value would become infinite.
        {"spectrogram", "x.wav", "--out", "d", "--noise", "1e39"},
        {"single", "x.wav", "--out", "d", "--noise", "-1e39"},
        {"single", "x.wav", "--out", "d", "--noise", "3.5e38"},
        {"single", "x.wav", "--out", "d", "--repeat", "5"},          // not an option of single
        {"info", "a.wav", "b.wav"},
        {"trans\ncode", "x.wav"},                                  // a line break in what is quoted
        {"spectrogram", "x.wav", "--out", "d", "--hop", "1\r\n2"},
        {"picture", "x.wav", "y\n.wav"},
        {"picture", "x.wav", "--out", "d", "--wid\nth", "5"},
        {"stretch", "x.wav", "y\n.wav"},
        {"memos", "x.lkp", "y\n.lkp"},
        {"memos", "x.lkp", "--sa\nve"},
        {"export", "x.lkp", "y\n.lkp"},
    };
    for (const auto& args : cases) {
        // The first case has no arguments at all, so args[0] may not be touched for it.
        EXPECT_EQ(Run(args), kCliUsage) << (args.empty() ? "" : args[0]);
        const std::string err = m_err.str();
        // Counting line breaks catches a quoted argument that was printed raw: "trans\ncode" would
        // make the count 2.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // rfind with position 0 can match at the very start only, which makes this a prefix test.
        EXPECT_EQ(err.rfind("larkspan-cli: ", 0), 0u) << err;
        EXPECT_TRUE(m_out.str().empty());
    }
    // Asking for help is no error: it ends with kCliOk and its text goes to the normal output.
    EXPECT_EQ(Run({"--help"}), kCliOk);
    for (const char* word : {"info", "spectrogram", "single", "--out", "--fine", "--fft", "--hop",
                             "--repeat", "--section-start", "--offset", "--noise"})
        EXPECT_NE(m_out.str().find(word), std::string::npos) << word;
}

TEST_F(CliTest, infoPrintsTheHeaderValuesAndFailsOnAMissingFile)
{
    ASSERT_EQ(Run({"info", m_wav}), kCliOk) << m_err.str();
    const std::string json = m_out.str();
    // The 30000 samples fit in one section, so both lengths are equal, and an overview step of 1
    // gives as many overview points as samples.
    for (const char* field : {"\"result\": 0", "\"sampleRate\": 16000", "\"bitsPerSample\": 16",
                              "\"channels\": 1", "\"totalLength\": 30000",
                              "\"sectionLength\": 30000", "\"overviewStep\": 1",
                              "\"overviewLength\": 30000", "\"peaks\": ["})
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;

    EXPECT_EQ(Run({"info", (m_dir / "missing.wav").string()}), kCliFailed);
    EXPECT_NE(m_err.str().find("result 2"), std::string::npos);
    // A path with a line break is quoted escaped: still one line.
    EXPECT_EQ(Run({"info", (m_dir / "two\nlines.wav").string()}), kCliFailed);
    const std::string err = m_err.str();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The doubled backslash looks for a literal backslash followed by n, the escaped form of the
    // line break.
    EXPECT_NE(err.find("two\\nlines.wav"), std::string::npos) << err;
}

TEST_F(CliTest, spectrogramWritesTheMatricesOfTheRun)
{
    const fs::path out = m_dir / "run";
    ASSERT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--fine", "--offset", "1000"}),
              kCliOk)
        << m_err.str();
    // defaults: F 2048 below 22050 Hz, hop 512, K = (L - F0 - F - 1) / 512
    const int f = 2048, hop = 512, k = (30000 - 1000 - f - 1) / hop;
    // The reference run must use the command's own parameters and this order: prepare, analyse the
    // frame at the offset, compute, finish. Here k is (30000 - 1000 - 2048 - 1)/512 = 52, so each
    // matrix holds 52 * 1024 = 53248 values.
    CWorkMemory work;
    ASSERT_EQ(work.Prepare(f, 30000, 1, hop, k), 0);
    // No --noise was given, so this has to equal the command's default. The value is a float
    // widened to double; the double literal 0.0005 differs in its low bits and could break the
    // exact comparison.
    ASSERT_EQ(AnalyseFrameAt(work, m_samples.data(), 30000, 1000, static_cast<double>(0.0005f)), 0);
    ASSERT_EQ(ComputeSpectrogram(work, static_cast<double>(0.0005f), {}, {}), kRunDone);
    FinishSpectrogram(work);

    const std::size_t count = static_cast<std::size_t>(k) * (f / 2);
    const std::vector<double> std = ReadDoubles(out / "std_db.f64");
    const std::vector<double> rec = ReadDoubles(out / "rec_db.f64");
    ASSERT_EQ(std.size(), count);
    ASSERT_EQ(rec.size(), count);
    // The bytes are compared, not the values within a tolerance, so the command must store exactly
    // what the analysis yields.
    EXPECT_EQ(std::memcmp(std.data(), work.m_stdDb.get(), count * 8), 0);
    EXPECT_EQ(std::memcmp(rec.data(), work.m_recoveryDb.get(), count * 8), 0);

    std::ifstream meta(out / "meta.json");
    const std::string text((std::istreambuf_iterator<char>(meta)), {});
    for (const std::string& field : {"\"K\": " + std::to_string(k), std::string("\"H\": 1024"),
                                    std::string("\"F\": 2048"), std::string("\"hop\": 512"),
                                    std::string("\"fs\": 16000"), std::string("\"sectionStart\": 0"),
                                    std::string("\"frameOffset\": 1000"), std::string("\"fine\": true")})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
}

// Output files from an earlier run are replaced whole, whatever their size;
// an output name that is taken by a folder stops the command before either
// file is touched.
TEST_F(CliTest, spectrogramReplacesEarlierOutputAndTouchesNothingWhenRefused)
{
    const fs::path fresh = m_dir / "fresh";
    ASSERT_EQ(Run({"spectrogram", m_wav, "--out", fresh.string()}), kCliOk) << m_err.str();
    // Without an offset k is (30000 - 2048 - 1)/512 = 54, so each file has 54 * 1024 * 8 = 442368
    // bytes. The longest earlier file, 1048576 bytes, would show a missing truncation.
    const int f = 2048, k = (30000 - f - 1) / 512;
    const std::size_t bytes = static_cast<std::size_t>(k) * (f / 2) * sizeof(double);
    ASSERT_EQ(fs::file_size(fresh / "std_db.f64"), bytes);
    // Earlier outputs longer, shorter and as long as the matrices (bytes
    // 0xFF: NaN values) end up holding exactly what a fresh run writes.
    for (const std::size_t earlier : {std::size_t{1} << 20, bytes / 3, bytes}) {
        SCOPED_TRACE(earlier);
        // The folder is shared by all three passes, and both files are filled with junk again
        // before each run.
        const fs::path out = m_dir / "again";
        fs::create_directories(out);
        const std::string junk(earlier, '\xFF');
        // The temporary stream is closed at the end of the statement, so the junk is on disk
        // before the command starts.
        std::ofstream(out / "std_db.f64", std::ios::binary) << junk;
        std::ofstream(out / "rec_db.f64", std::ios::binary) << junk;
        ASSERT_EQ(Run({"spectrogram", m_wav, "--out", out.string()}), kCliOk) << m_err.str();
        for (const char* name : {"std_db.f64", "rec_db.f64"}) {
            EXPECT_EQ(fs::file_size(out / name), bytes) << name;
            // NaN is not equal to itself, so a single junk value left in place makes the vectors
            // differ.
            EXPECT_TRUE(ReadDoubles(out / name) == ReadDoubles(fresh / name)) << name;
        }
    }

    const fs::path taken = m_dir / "taken";
    // A folder under the name of the second output forces the refusal. The first output is
    // writable, so its old text survives only if both names are checked before either file is
    // opened.
    fs::create_directories(taken / "rec_db.f64");
    std::ofstream(taken / "std_db.f64", std::ios::binary) << "earlier";
    EXPECT_EQ(Run({"spectrogram", m_wav, "--out", taken.string()}), kCliFailed);
    EXPECT_NE(m_err.str().find("rec_db.f64: not a regular file"), std::string::npos) << m_err.str();
    std::ifstream kept(taken / "std_db.f64", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "earlier");
}

TEST_F(CliTest, spectrogramFitsARequestedSliceCountOrRefusesTooLittleData)
{
    const fs::path out = m_dir / "fit";
    ASSERT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--fft", "1024", "--hop", "256",
                   "--repeat", "100000"}),
              kCliOk)
        << m_err.str();
    // The request for 100000 slices is lowered to what fits: (30000 - 1025)/256 = 113 slices of
    // 512 values each.
    EXPECT_EQ(ReadDoubles(out / "rec_db.f64").size(), static_cast<std::size_t>((30000 - 1025) / 256) * 512);

    // With this hop (30000 - 2048 - 1)/4000 = 6 slices fit. That is too few, so the command fails
    // where the larger request above was merely lowered.
    EXPECT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--hop", "4000", "--repeat", "50"}),
              kCliFailed);
    EXPECT_NE(m_err.str().find("data length not enough"), std::string::npos);
    EXPECT_EQ(Run({"spectrogram", m_wav, "--out", out.string(), "--section-start", "1"}),
              kCliFailed) << "the section already covers the whole file";
}

TEST_F(CliTest, singleWritesBothHalfSpectraOfTheSliceAtTheOffset)
{
    const fs::path out = m_dir / "single";
    ASSERT_EQ(Run({"single", m_wav, "--out", out.string(), "--offset", "5000", "--fft", "1024"}),
              kCliOk)
        << m_err.str();
    CSliceWorkspace workspace;
    std::vector<double> ps(512), ds(512), ar(512), dr(512);
    // The slice is passed as a pointer already moved to the offset, and the 1024 samples from 5000
    // on lie well inside the recording.
    ASSERT_EQ(SingleSpectrum(workspace, m_samples.data() + 5000, 1024, 0,
                             static_cast<double>(0.0005f), ps.data(), ds.data(), ar.data(),
                             dr.data()),
              0);
    const std::vector<double> std = ReadDoubles(out / "std_db.f64");
    const std::vector<double> rec = ReadDoubles(out / "rec_db.f64");
    ASSERT_EQ(std.size(), 512u);
    ASSERT_EQ(rec.size(), 512u);
    EXPECT_EQ(std::memcmp(std.data(), ds.data(), 512 * 8), 0);
    EXPECT_EQ(std::memcmp(rec.data(), dr.data(), 512 * 8), 0);

    // Without --fft the slice is 2048 samples long, and 29000 + 2048 = 31048 runs past the 30000
    // there are.
    EXPECT_EQ(Run({"single", m_wav, "--out", out.string(), "--offset", "29000"}), kCliFailed);
}

// The largest single-precision magnitude is still a noise parameter; the
// file it writes stays valid JSON (a finite number).
TEST_F(CliTest, noiseAtTheEdgeOfTheSinglePrecisionRangeIsKept)
{
    const fs::path out = m_dir / "edge";
    ASSERT_EQ(Run({"single", m_wav, "--out", out.string(), "--noise", "-3.4e38"}), kCliOk) << m_err.str();
    std::ifstream meta(out / "meta.json");
    const std::string text((std::istreambuf_iterator<char>(meta)), {});
    // The text is the float nearest to -3.4e38 in nine significant digits, which shows that the
    // value went through single precision and stayed finite.
    EXPECT_NE(text.find("\"noise\": -3.39999995e+38"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

// The result of running the real larkspan-cli as a child process, killed
// if it has not ended within the time limit.
struct ChildRun {
    // Stays false when the child could not be started or had to be killed, so it is checked before
    // the status.
    bool ended = false;
    // The raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS; it is not the exit
    // code itself.
    int status = -1;
    std::string out, err;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts the program with its output sent to two files in dir, then polls until it ends or the
// limit passes. Files are used and not pipes, since a child can block on a full pipe that nobody
// reads while this function waits.
ChildRun RunCliProcess(const std::vector<std::string>& args, const fs::path& dir,
                       std::chrono::seconds limit = std::chrono::seconds(20))
{
    std::vector<std::string> all = {LARKSPAN_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into the strings of all, which must not be changed or resized until the
    // child has been started.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    const std::string outPath = (dir / "child.out").string();
    const std::string errPath = (dir / "child.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are the child's normal and error output. Both files are truncated, so a
    // second run in the same folder shows nothing of the first.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ChildRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The caller sees a failed start as a run that did not end, with both texts empty.
    if (spawned != 0)
        return run;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        // With WNOHANG the call returns 0 at once while the child is still running, so the time
        // limit below gets its turn.
        const pid_t done = waitpid(pid, &run.status, WNOHANG);
        if (done == pid) {
            run.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // This wait blocks, but only briefly after SIGKILL, and it collects the child so that
            // no zombie process remains. The ended flag stays false.
            waitpid(pid, &run.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The files are read only after the child is gone, when nothing more can be written to them.
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// A named pipe or a folder given as the recording is refused at once with a
// clear one-line error; the program never waits for a writer.
TEST_F(CliTest, infoRefusesAPipeAndAFolderWithoutWaiting)
{
    const fs::path fifo = m_dir / "pipe.wav";
    // Nothing ever opens this pipe for writing, so a plain open for reading would block. That is
    // why the test uses a child process with a time limit: the same fault inside Run would hang
    // the whole test program.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = m_dir / "folder.wav";
    fs::create_directory(folder);
    struct Row {
        fs::path path;
        const char* reason;
    };
    for (const Row& row : {Row{fifo, "not a regular file (a named pipe)"}, Row{folder, "not a regular file (a directory)"}}) {
        SCOPED_TRACE(row.path);
        const ChildRun run = RunCliProcess({"info", row.path.string()}, m_dir);
        ASSERT_TRUE(run.ended) << "larkspan-cli did not end within the time limit";
        // WEXITSTATUS has a meaning only after a normal exit, so a death by signal has to stop the
        // test here.
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), kCliFailed);
        // Even on failure info prints a JSON object on the normal output, with the same result
        // number as in the error line.
        EXPECT_EQ(run.out, "{\"result\": 2}\n");
        EXPECT_EQ(run.err, "larkspan-cli: cannot read " + row.path.string() + ": " + row.reason + " (result 2)\n");
    }
    // The analysis commands refuse it the same way.
    const ChildRun run = RunCliProcess({"single", fifo.string(), "--out", (m_dir / "o").string()}, m_dir);
    ASSERT_TRUE(run.ended);
    EXPECT_NE(run.err.find("not a regular file (a named pipe)"), std::string::npos) << run.err;
}

}  // namespace

namespace {

struct PngSize {
    // Zero in both fields stands for a file that is missing, too short or not a PNG.
    int width = 0, height = 0;
};

// Width and height from a PNG file's header chunk.
PngSize ReadPngSize(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // The first 24 bytes suffice: an 8-byte signature, the length and type of the header chunk,
    // then width at byte 16 and height at byte 20.
    unsigned char bytes[24] = {};
    file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    auto be32 = [&](int at) {
        // PNG stores numbers with the highest byte first: 00 00 01 2C is 256 + 44 = 300.
        return static_cast<int>((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]);
    };
    // A file shorter than 24 bytes puts the stream in a failed state. The comparison starts at
    // byte 1 because the signature has a non-text byte before the letters.
    if (!file || std::memcmp(bytes + 1, "PNG", 3) != 0) return {};
    return {be32(16), be32(20)};
}

TEST_F(CliTest, pictureWritesOnePngPerSectionOfTheFile)
{
    // Two whole sections of 441000 samples and a tail of 5000, in which
    // (5000 - 2048 - 1)/512 = 5 slices fit: the tail is left out.
    const int section = 441000;
    const std::vector<double> samples = analysis_signals::SpeechLike(2 * section + 5000, 16000, 3);
    const std::string wav = (m_dir / "long.wav").string();
    analysis_signals::WriteMonoWav16(wav, samples, 16000);
    const fs::path out = m_dir / "pictures";
    ASSERT_EQ(Run({"picture", wav, "--out", out.string(), "--width", "300", "--height", "120"}), kCliOk)
        << m_err.str();
    // A whole section gives (441000 - 2048 - 1)/512 = 857 slices. The column count is then taken
    // from the picture code itself, with 4 of the requested 300 pixels not available to the plot;
    // the height shrinks likewise from 120 to 116.
    const int k = (section - 2048 - 1) / 512;
    const int cols = SpectrogramColumns(k, 512, 1024, 296);
    for (const char* name : {"section-0000.png", "section-0001.png"}) {
        const PngSize size = ReadPngSize(out / name);
        EXPECT_EQ(size.width, cols) << name;
        EXPECT_EQ(size.height, 116) << name;
    }
    EXPECT_FALSE(fs::exists(out / "section-0002.png"));

    // --sections and --section-start choose the stretch: one section from
    // the second on.
    const fs::path one = m_dir / "one";
    ASSERT_EQ(Run({"picture", wav, "--out", one.string(), "--section-start", std::to_string(section),
                   "--sections", "1"}),
              kCliOk)
        << m_err.str();
    // Numbering starts at 0000 in each run, so the file's second section gets the first name here.
    EXPECT_TRUE(fs::exists(one / "section-0000.png"));
    EXPECT_FALSE(fs::exists(one / "section-0001.png"));

    // From the tail on fewer than 10 slices fit.
    EXPECT_EQ(Run({"picture", wav, "--out", one.string(), "--section-start", std::to_string(2 * section)}),
              kCliFailed);
    EXPECT_NE(m_err.str().find("data length not enough"), std::string::npos) << m_err.str();
}

TEST_F(CliTest, pictureRefusesABadCommandLine)
{
    // The rows never reach the point of writing, so no folder is created for this path beforehand.
    const std::string out = (m_dir / "bad").string();
    const std::vector<std::vector<std::string>> rows = {
        {"picture", m_wav},                                        // no --out
        {"picture", "--out", out},                                 // no file
        {"picture", m_wav, "--out", out, "--fft", "1000"},         // not a power of two
        {"picture", m_wav, "--out", out, "--sections", "0"},       // no section
        {"picture", m_wav, "--out", out, "--width", "4"},          // no plot area
        {"picture", m_wav, "--out", out, "--height", "x"},         // not a number
        {"picture", m_wav, "--out", out, "--noise", "1e300"},      // beyond single precision
        {"picture", m_wav, "--out", out, "--repeat", "10"},        // not an option of picture
    };
    // Each row must fail with the usage status and a message of exactly one line.
    for (const auto& args : rows) {
        EXPECT_EQ(Run(args), kCliUsage) << args.back();
        const std::string message = m_err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    // A correct command line with a missing input gives the other status, which keeps wrong usage
    // and failed work apart for the caller.
    EXPECT_EQ(Run({"picture", (m_dir / "missing.wav").string(), "--out", out}), kCliFailed);
}

}  // namespace
