#include <gtest/gtest.h>

#include "app/ReadOrigin.h"

namespace {

struct OriginCase {
    const char* name;
    const char* named;
    int origin;
    const char* wav;
    const char* base;
    bool hasWav;
};

class ReadOriginTable : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ReadOriginTable, findsOriginWavPathAndBasePath)
{
    const OriginCase& c = GetParam();
    const ReadOrigin r = FindReadOrigin(c.named);
    EXPECT_EQ(r.dataOrigin, c.origin);
    EXPECT_EQ(r.wavPath, c.wav);
    EXPECT_EQ(r.basePath, c.base);
    EXPECT_EQ(r.hasWavExtension, c.hasWav);
}

const OriginCase kCases[] = {
    {"wav", "/d/talk.wav", 0, "/d/talk.wav", "/d/talk", true},
    {"memoFile", "/d/talk.lkp", 1, "/d/talk.wav", "/d/talk", true},
    {"oldMemoFile", "/d/talk.txt", 2, "/d/talk.wav", "/d/talk", true},
    {"transcript", "/d/talk.trn", 3, "/d/talk.wav", "/d/talk", true},
    // The memo suffixes are matched case-sensitively: this is no old memo file.
    {"upperCaseTxt", "/d/talk.TXT", 0, "/d/talk.TXT", "/d/talk.TXT", false},
    // ".txt" anywhere in the path counts, and the recording is cut there.
    {"txtInDirectory", "/d/notes.txt.d/talk.wav", 2, "/d/notes.wav", "/d/notes", true},
    // The ".wav" of the base path is found in any case; the path keeps its case.
    {"upperCaseWav", "/d/TALK.WAV", 0, "/d/TALK.WAV", "/d/TALK", true},
    {"lastWavWins", "/d/a.wav.d/b.wav", 0, "/d/a.wav.d/b.wav", "/d/a.wav.d/b", true},
    {"lkpBeforeTxt", "/d/x.txt.lkp", 1, "/d/x.txt.wav", "/d/x.txt", true},
    {"noExtension", "/d/talk", 0, "/d/talk", "/d/talk", false},
};

INSTANTIATE_TEST_SUITE_P(Paths, ReadOriginTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
