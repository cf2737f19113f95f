// The parameter panel of the real window: the block after a read and the
// confirm command with its checks.
#include <climits>
#include <wx/button.h>

#include "GuiTest.h"
#include "analysis/CWorkMemory.h"
#include "app/IdList.h"
#include "app/MyApp.h"
#include "canvas/gui/myCanvasPanel.h"
#include "wave/CWavPara.h"

using namespace guitest;

namespace {

// The tests compare this text whole, so every space counts, including the one after the last
// bracket. The sizes hang together: 853 slices of 4096 samples at a step of 512 span 4096 + 852 *
// 512 = 440320 samples, and 440320 / 44100 gives 9.985 seconds.
const char* const kLoadedBlock =
    "    ///// wave file parameter /////     \n"
    "[SampleFreq]=44100 [QuantBit]=16 [ChannelCount]=1 [TotalLength]=441000 [TotalSec]=10.000[s] \n"
    "     ///// execution parameter /////     \n"
    "[SenseMode(normal or fine)]= normal \n"
    "[SsftSize]=4096 [SsftSec]=0.093[s] [Interval]=512 [RepeatTimes]=853 [NoiseParameter]=0.0005000000 "
    "[ExcutionSize]=440320 [ExcutionSec]=9.985[s] [FreqrRnage]=[0,8000] [dBRnage]=[-160.0,0.0] ";

class ParamPanel : public FrameFixture {
protected:
    void SetUp() override
    {
        const std::string dir = MakeTempDir();
        const std::string wav = dir + "/ten.wav";
        // 441000 samples at 44100 Hz make the ten seconds that kLoadedBlock states.
        WriteTestWav(wav, 44100, 1, 441000);
        StartWith(wxString::FromUTF8(wav));
    }
    std::string Text() const { return std::string(frame->m_text->GetValue().utf8_str()); }
    // Replaces `from` by `to` in the panel's text and confirms it.
    void Confirm(const std::string& from, const std::string& to)
    {
        std::string text = Text();
        const std::size_t pos = text.find(from);
        // A fatal assertion leaves only this helper, not the calling test, so `from` has to match
        // the text the panel shows at that moment. Only its first occurrence is replaced.
        ASSERT_NE(pos, std::string::npos) << from;
        text.replace(pos, from.size(), to);
        frame->m_text->SetValue(wxString::FromUTF8(text));
        // Emptied just before the command, so that LogLines afterwards holds what this one confirm
        // wrote and can be compared as a whole.
        frame->m_lboxLog->Clear();
        SendCommand(*frame, ID_CONFIRM, wxEVT_BUTTON);
    }
};

TEST_F(ParamPanel, showsTheFiveLineBlockAfterLoading)
{
    EXPECT_EQ(Text(), kLoadedBlock);
    EXPECT_EQ(frame->m_confirmedParamText, wxString::FromUTF8(kLoadedBlock));
    EXPECT_EQ(frame->m_loadedParamText, wxString::FromUTF8(kLoadedBlock));
    EXPECT_EQ(frame->m_postext->GetValue(), " 0 - 0.000[s]  ");
    EXPECT_NEAR(frame->m_frameSeconds, 440320.0 / 44100, 1e-12);
    EXPECT_TRUE(frame->m_filenametext->GetValue().EndsWith("ten.wav"));
}

// Depth-first search: a child's whole subtree is searched before its next sibling. GetLabelText
// drops the "&" mnemonic, so `label` is given without it. Returns nullptr when no button matches.
wxButton* FindButton(wxWindow* root, const wxString& label)
{
    for (wxWindow* child : root->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabelText() == label)
            return button;
        if (wxButton* found = FindButton(child, label))
            return found;
    }
    return nullptr;
}

// A click on the real button: it redraws every canvas for the window's
// present size, stops the sound and confirms the block.
TEST_F(ParamPanel, theConfirmButtonRedrawsStopsAndConfirms)
{
    wxButton* button = FindButton(frame, wxString::FromUTF8("パラメータ確認"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), wxString::FromUTF8("&パラメータ確認"));
    frame->SetSize(frame->GetSize() + wxSize(60, 40));
    // The new size must reach the canvas before the click; otherwise the checks at the end would
    // hold even if nothing had been redrawn.
    ASSERT_TRUE(WaitFor([&] { return frame->m_canvasPanel->PictureSizeDiffers(); }));
    // Playing starts the refresh timer, which gives the later check for a stopped timer something
    // to prove.
    SendCommand(*frame, ID_PLAY);
    ASSERT_TRUE(frame->m_refreshTimer.IsRunning());
    frame->m_lboxLog->Clear();

    // The event carries the button's own id and object and enters through the button's handler, so
    // it travels up to the window as a user's click would.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->HandleWindowEvent(click);

    EXPECT_EQ(LogLines(*frame), (std::vector<std::string>{"パラメータを確認します。", "パラメータを確認しました。"}));
    EXPECT_FALSE(frame->m_refreshTimer.IsRunning());
    for (myCanvasPanel* canvas :
         {frame->m_canvasPanelUp, frame->m_canvasPanel, frame->m_canvasPanelSub, frame->m_canvasPanelSub2})
        EXPECT_FALSE(canvas->PictureSizeDiffers());
}

TEST_F(ParamPanel, unchangedBlockConfirmsWithoutRecomputing)
{
    const double* frameBefore = frame->m_workPara->m_frameSamples.get();
    // Replacing a key by itself sends the block through the confirm command unaltered.
    Confirm("[SsftSize]=", "[SsftSize]=");
    EXPECT_EQ(LogLines(*frame), (std::vector<std::string>{"パラメータを確認します。", "パラメータを確認しました。"}));
    EXPECT_EQ(frame->m_workPara->m_frameSamples.get(), frameBefore);
    // The text is written anew after a confirm, with the noise value at eighteen decimals. The
    // float nearest to 0.0005 then reads 0.000500000023748726; 12 is the length of "0.0005000000",
    // which it replaces.
    EXPECT_EQ(Text(), std::string(kLoadedBlock).replace(std::string(kLoadedBlock).find("0.0005000000"), 12,
                                                         "0.000500000023748726"));
}

// `name` becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores. `from` must occur in kLoadedBlock, and `errorLines` are the log lines expected
// last, in order.
struct BadCase {
    const char* name;
    const char* from;
    const char* to;
    std::vector<std::string> errorLines;
};

class ParamPanelErrors : public ParamPanel, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ParamPanelErrors, logTheErrorAndRestoreTheText)
{
    const BadCase& c = GetParam();
    Confirm(c.from, c.to);
    std::vector<std::string> expected{"パラメータを確認します。"};
    // Here each value passes on its own and the confirmation is logged; the total is refused only
    // afterwards. With 853 slices a step of 50000 would span 4096 + 852 * 50000 = 42604096
    // samples, while the recording has 441000.
    if (std::string(c.name) == "span")
        expected.push_back("パラメータを確認しました。");
    expected.insert(expected.end(), c.errorLines.begin(), c.errorLines.end());
    EXPECT_EQ(LogLines(*frame), expected);
    // The noise value is back in its ten-decimal form too, unlike after a successful confirm.
    EXPECT_EQ(Text(), kLoadedBlock);
    EXPECT_EQ(frame->m_workPara->m_fftSize, 4096);
}

// In "sense" only the space after the equals sign is missing, which is enough for a refusal. The
// message for "size2" takes two log lines.
const BadCase kBadCases[] = {
    {"size2", "[SsftSize]=4096", "[SsftSize]=3000",
     {"[Ssftsize]に誤りがあるようです。[Ssftsize]は 256 512 1024 2048 4096 ",
      " 8192 16384 32768 のいずれかにしてください。パラメータを戻します。"}},
    {"sense", "= normal", "=normal", {"[SenseMode]に誤りがあるようです。パラメータを戻します。"}},
    {"interval", "[Interval]=512", "[Interval]=0", {"[Interval]に誤りがあるようです。パラメータを戻します。"}},
    {"noise", "[NoiseParameter]=0.0005000000", "[NoiseParameter]=abc",
     {"[NoiseParameter]に誤りがあるようです。パラメータを戻します。"}},
    {"missingRepeat", "[RepeatTimes]=853 ", "", {"[RepeatTimes]に誤りがあるようです。パラメータを戻します。"}},
    {"span", "[Interval]=512", "[Interval]=50000", {"[ExcutionSize]が所定のサイズを超えました。パラメータを戻します。"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParamPanelErrors, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamPanel, fineSenseModeReallocatesAndReanalyses)
{
    Confirm("= normal", "= fine");
    EXPECT_EQ(frame->m_workPara->m_fine, 1);
    EXPECT_EQ(frame->m_workPara->m_bandSize, 64);
    EXPECT_NE(Text().find("[SenseMode(normal or fine)]= fine \n"), std::string::npos);
    EXPECT_TRUE(HasLogLine(*frame, "need re-calculation memory  0 - 0.000[s]  moved."));
}

// One analysis value changed on its own (the slice count still fits) is a
// new set-up: the work memory is sized for it and the frame analysed anew.
struct OneValueCase {
    const char* name;
    const char* from;
    const char* to;
    int fftSize, hop;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const OneValueCase& c, std::ostream* os) { *os << c.name; }

class ParamPanelOneValue : public ParamPanel, public ::testing::WithParamInterface<OneValueCase> {};

TEST_P(ParamPanelOneValue, isANewSetUp)
{
    const OneValueCase& c = GetParam();
    Confirm(c.from, c.to);
    EXPECT_EQ(frame->m_workPara->m_fftSize, c.fftSize);
    EXPECT_EQ(frame->m_workPara->m_hop, c.hop);
    EXPECT_EQ(frame->m_workPara->m_sliceCount, 853);
    // N slices span one transform plus N - 1 steps: 2048 + 852 * 512 = 438272 for the first case,
    // 4096 + 852 * 256 = 222208 for the second. Both are below 441000, so the slice count can stay
    // at 853.
    EXPECT_EQ(frame->m_workPara->m_frameLength, c.fftSize + c.hop * 852);
    EXPECT_TRUE(HasLogLine(*frame, "need re-calculation memory  0 - 0.000[s]  moved."));
    // The space after the number keeps a longer number with the same first digits from matching.
    EXPECT_NE(Text().find("[ExcutionSize]=" + std::to_string(c.fftSize + c.hop * 852) + " "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Values, ParamPanelOneValue,
                         ::testing::Values(OneValueCase{"transformSize", "[SsftSize]=4096", "[SsftSize]=2048", 2048, 512},
                                           OneValueCase{"interval", "[Interval]=512", "[Interval]=256", 4096, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamPanel, blockWithoutSenseModeConfirmsInNormalMode)
{
    // The newline goes as well, so the whole line disappears from the block.
    Confirm("[SenseMode(normal or fine)]= normal \n", "");
    const auto lines = LogLines(*frame);
    // Must be fatal, since the checks below index up to lines[3].
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "not exist [SenseMode(normal or fine)].");
    EXPECT_EQ(lines[2], "it seems old version parameter list. normal sense mode asume");
    EXPECT_EQ(lines[3], "パラメータを確認しました。");
    EXPECT_EQ(frame->m_workPara->m_fine, 0);
}

TEST_F(ParamPanel, tooManySlicesAreReducedToWhatFits)
{
    // 100000 slices would need 4096 + 99999 * 512 = 51203584 samples, far more than the 441000
    // loaded.
    Confirm("[RepeatTimes]=853", "[RepeatTimes]=100000");
    EXPECT_EQ(frame->m_workPara->m_sliceCount, 853);
    EXPECT_NE(Text().find("[RepeatTimes]=853 "), std::string::npos);
}

TEST_F(ParamPanel, rangesAreCorrectedAndRedrawnWithoutNewAnalysis)
{
    struct Case { const char* from; const char* to; const char* shown; };
    // The order matters, as each edit works on the text the previous one left: the third `from` is
    // the second's result. 22050 is half the sampling rate, an upper level of 5.0 is cut to 0.0,
    // and a reversed pair keeps its upper value and gets a new lower one.
    const Case cases[] = {
        {"[FreqrRnage]=[0,8000]", "[FreqrRnage]=[0,30000]", "[FreqrRnage]=[0,22050] "},
        {"[dBRnage]=[-160.0,0.0]", "[dBRnage]=[-100.0,5.0]", "[dBRnage]=[-100.0,0.0] "},
        {"[dBRnage]=[-100.0,0.0]", "[dBRnage]=[10.0,-20.0]", "[dBRnage]=[-190.0,-20.0] "},
    };
    for (const Case& c : cases) {
        // Taken afresh for each case; an equal address afterwards shows that the sample buffer was
        // not replaced.
        const double* frameBefore = frame->m_workPara->m_frameSamples.get();
        Confirm(c.from, c.to);
        EXPECT_NE(Text().find(c.shown), std::string::npos) << Text();
        EXPECT_EQ(frame->m_workPara->m_frameSamples.get(), frameBefore);
    }
}

TEST_F(ParamPanel, changedNoiseIsReanalysedAndWrittenWithEighteenDecimals)
{
    Confirm("[NoiseParameter]=0.0005000000", "[NoiseParameter]=0.001");
    // The value is kept as a float, hence the tail in the text below: the float nearest to 0.001
    // is 0.001000000047497451 at eighteen decimals.
    EXPECT_FLOAT_EQ(frame->m_wavePara->m_noiseParameter, 0.001f);
    EXPECT_NE(Text().find("[NoiseParameter]=0.001000000047497451 "), std::string::npos) << Text();
    // The noise value does not enter the sizes, so no line may report new work memory. Each line
    // is searched for the phrase because the full message also carries a position.
    for (const std::string& line : LogLines(*frame))
        EXPECT_EQ(line.find("need re-calculation memory"), std::string::npos);
}

// A header whose rate field reads as negative (0x80000000): the seconds the
// block shows keep their sign.
TEST(AbsurdRate, secondsKeepTheirSignInTheParameterText)
{
    const std::string wav = MakeTempDir() + "/absurd.wav";
    WriteTestWav(wav, INT32_MIN, 1, 30000);
    // This test has no fixture, so it creates the main window itself and has to destroy it at the
    // end.
    MyFrame* frame = MyApp::CreateMainWindow(wxString::FromUTF8(wav));
    const std::string text(frame->m_text->GetValue().utf8_str());
    EXPECT_NE(text.find("[SampleFreq]=-2147483648 "), std::string::npos) << text;
    // 30000 / -2147483648 is about -0.000014, which rounds to zero at three decimals but keeps its
    // minus sign.
    EXPECT_NE(text.find("[TotalSec]=-0.000[s] "), std::string::npos) << text;
    frame->Destroy();
    // wxWidgets puts off deleting a destroyed top-level window until events are processed.
    Pump();
}

}  // namespace
