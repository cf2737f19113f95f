// Amplitudes of decibel values against std::pow, over the whole range of
// doubles, and their sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/Amplitudes.h"
#include "analysis_signals.h"

namespace {

// Allowed relative error: a few ulps plus what the rounding of the
// exponent carries, in both results (up to about |dB|/8 ulps each).
double Tolerance(double db)
{
    return (4.0 + std::fabs(db) / 4.0) * std::numeric_limits<double>::epsilon();
}

TEST(AmplitudeOf, followsPowOverTheWholeRange)
{
    const double smallest = std::numeric_limits<double>::denorm_min();
    for (double db = -6500.0; db <= 6200.0; db += 0.37) {
        const double expected = std::pow(10.0, db / 20.0);
        const double actual = AmplitudeOf(db);
        if (expected < std::numeric_limits<double>::min())  // subnormal or 0
            EXPECT_NEAR(actual, expected, std::max(2 * smallest, Tolerance(db) * expected)) << db;
        else if (std::isinf(expected))
            EXPECT_EQ(actual, expected) << db;
        else
            EXPECT_NEAR(actual / expected, 1.0, Tolerance(db)) << db;
    }
}

TEST(AmplitudeOf, keepsExactAndSpecialValues)
{
    EXPECT_EQ(AmplitudeOf(0.0), 1.0);
    EXPECT_EQ(AmplitudeOf(-7000.0), 0.0);
    EXPECT_EQ(AmplitudeOf(7000.0), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(AmplitudeOf(std::numeric_limits<double>::quiet_NaN())));
}

TEST(SumOfAmplitudes, equalsThePlainSumForEveryLength)
{
    analysis_signals::Noise noise(3);
    for (int count : {0, 1, 7, 8, 9, 17, 2047}) {
        std::vector<double> db(count);
        for (double& v : db) v = -80.0 + 80.0 * noise.Next();
        double plain = 0.0;
        for (double v : db) plain += std::pow(10.0, v / 20.0);
        const double sum = SumOfAmplitudes(db.data(), count);
        if (count == 0)
            EXPECT_EQ(sum, 0.0);
        else
            EXPECT_NEAR(sum / plain, 1.0, 1e-14) << count;
    }
}

}  // namespace
