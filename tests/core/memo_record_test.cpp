// The memo record: priorities from their stored text, the frequency anchor
// of a height on the canvas, and the overview mark heights.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "memo/CArchMemo.h"

namespace {

struct PriorityCase {
    const char* text;
    int priority;
};

class MemoPriorityText : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(MemoPriorityText, countsOnlyAWhole1Or2)
{
    CArchMemo record;
    record.SetPriorityText(GetParam().text);
    EXPECT_EQ(record.GetPriority(), GetParam().priority) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, MemoPriorityText,
                         ::testing::Values(PriorityCase{"", 0}, PriorityCase{"0", 0}, PriorityCase{"3", 0},
                                           PriorityCase{"x", 0}, PriorityCase{"1 ", 0}, PriorityCase{"1", 1},
                                           PriorityCase{"2", 2}, PriorityCase{"-1", 0}, PriorityCase{" 2", 2},
                                           PriorityCase{"+1", 1}, PriorityCase{"02", 2}, PriorityCase{"1x", 0},
                                           PriorityCase{"99999999999999999999", 0}));

TEST(MemoPriority, setTakesOnly0To2)
{
    CArchMemo record;
    EXPECT_TRUE(record.GetPriorityText().empty());  // a new record counts as high
    record.SetPriority(2);
    EXPECT_EQ(record.GetPriorityText(), "2");
    record.SetPriority(5);
    EXPECT_EQ(record.GetPriorityText(), "2");
    record.SetPriority(-1);
    EXPECT_EQ(record.GetPriorityText(), "2");
    record.SetPriority(0);
    EXPECT_EQ(record.GetPriorityText(), "0");
    EXPECT_EQ(record.GetPriority(), 0);
}

TEST(MemoRecord, newRecordIsEmpty)
{
    const CArchMemo record;
    EXPECT_TRUE(record.GetMemoText().empty());
    EXPECT_EQ(record.m_id, 0);
    EXPECT_EQ(record.m_index, 0);
    EXPECT_EQ(record.m_xRatio, 0.0f);
    EXPECT_EQ(record.m_freq, 0);
    EXPECT_EQ(record.m_sectionLength, 0);
}

// The top of the canvas is the upper display frequency, the bottom the lower.
TEST(MemoFrequency, topEdgeIsTheHighFrequencyAndBottomTheLow)
{
    const int height = 437;
    EXPECT_EQ(memo::FreqAtRatio(0, 8000, memo::Ratio(0, height)), 8000);
    EXPECT_EQ(memo::FreqAtRatio(0, 8000, memo::Ratio(height, height)), 0);
    EXPECT_EQ(memo::FreqAtRatio(300, 6000, memo::Ratio(height, height)), 300);
    // In between the value truncates toward zero.
    EXPECT_EQ(memo::FreqAtRatio(0, 8000, 0.3f), 5599);  // 8000 * (1 - 0.3f) = 5599.99...
}

TEST(MemoFrequency, heightFollowsTheFrequencyWhenTheRangeChanges)
{
    EXPECT_FLOAT_EQ(memo::RatioAtFreq(0, 8000, 2000), 0.75f);
    EXPECT_FLOAT_EQ(memo::RatioAtFreq(0, 4000, 2000), 0.5f);
    EXPECT_FLOAT_EQ(memo::RatioAtFreq(1000, 1000, 1000), 0.0f);  // empty range: no division by zero
}

// A place stored as a ratio comes back to the same pixel, also through the
// six decimals of the memo file, so shapes do not creep at every save.
TEST(MemoPlace, pixelComesBackFromItsRatio)
{
    for (const int size : {1, 437, 1035, 3840})
        for (int x = 0; x <= size; ++x) {
            ASSERT_EQ(memo::PixelAt(memo::Ratio(x, size), size), x) << x << " of " << size;
            const float sixDecimals = std::round(memo::Ratio(x, size) * 1e6f) / 1e6f;
            ASSERT_EQ(memo::PixelAt(sixDecimals, size), x) << x << " of " << size;
        }
    EXPECT_EQ(memo::PixelAt(0.9999f, 400), 399);  // otherwise it truncates
}

TEST(MemoFrequency, ratiosFromAFileStayDrawable)
{
    EXPECT_EQ(memo::PixelAt(0.5f, 400), 200);
    EXPECT_EQ(memo::PixelAt(0.9999f, 400), 399);
    EXPECT_EQ(memo::PixelAt(1e30f, 400), std::numeric_limits<int>::max());
    EXPECT_EQ(memo::PixelAt(-1e30f, 400), std::numeric_limits<int>::min());
    EXPECT_EQ(memo::PixelAt(std::numeric_limits<float>::quiet_NaN(), 400), 0);
    EXPECT_EQ(memo::FreqAtRatio(0, 8000, -1e30f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(memo::Ratio(5, 0), 0.0f);
}

TEST(MemoOverviewHeight, stepsAQuarterDownAndWrapsBefore90Percent)
{
    const int expected[] = {0, 25, 50, 75, 10};
    for (int id = 0; id < 5; ++id)
        EXPECT_EQ(memo::OverviewHeight(100, id), expected[id]) << "memo " << id;
    EXPECT_EQ(memo::OverviewHeight(100, 5), 35);
    // A canvas too small to wrap puts every mark at the top.
    EXPECT_EQ(memo::OverviewHeight(1, 3), 0);
    EXPECT_EQ(memo::OverviewHeight(0, 3), 0);
    EXPECT_GE(memo::OverviewHeight(60, std::numeric_limits<int32_t>::max()), 0);
}

}  // namespace
