// Currency: fixed point with four decimals.
#include <gtest/gtest.h>

#include <limits>

#include "core/Currency.h"
#include "core/Errors.h"

namespace orbelo {
namespace {

// FromDouble stores the amount as an int64 count of ten-thousandths, rounded half away from zero.
// It rounds by the decimal the double stands for, not by its exact binary value: 1.23455 is stored
// just below the half yet gives 12346, and 0.1 + 0.2 gives exactly 3000. Values just under half a
// step, such as 0.000049999999, still give 0.
TEST(Currency, FromDoubleRoundsHalfAwayFromZeroToTenThousandths) {
    struct Case {
        double value;
        int64_t raw;
    };
    // The largest magnitudes accepted are around 922337203685477, because multiplying by 10000
    // must stay under the int64 maximum of about 9.22e18.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {1.0, 10000},
        {19.99, 199900},
        {-19.99, -199900},
        {1.23455, 12346},    // stored as 1.2345499999...; the decimal meant is 1.23455
        {-1.23455, -12346},  //
        {1.23454, 12345},
        {0.00005, 1},
        {-0.00005, -1},
        {0.00004999, 0},
        {0.000049999999, 0},
        {2.5, 25000},
        {1234.56789, 12345679},
        {0.1 + 0.2, 3000},
        {123456789012.3456, 1234567890123456},
        {1e-300, 0},
        {922337203685477.0, 9223372036854770000},
        {-922337203685477.0, -9223372036854770000},
        {1e14, 1000000000000000000},
        {0.0001, 1},
        {12345.6789, 123456789},
        {12345.678900000003, 123456789},  // one step of the double above: the decimal meant is the same
        {4503599627.3705, 45035996273705},
        {99999999999.9999, 999999999999999},
        {-99999999999.9999, -999999999999999},
        {100000000000.0001, 1000000000000001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(Currency::FromDouble(c.value).raw(), c.raw);
    }
}

TEST(Currency, FromDoubleRejectsWhatDoesNotFit) {
    // 1e15 * 10000 is 1e19, which is past the int64 maximum, so that value, the infinities and NaN
    // must raise EConvertError rather than wrap.
    const double bad[] = {1e15,
                          -1e15,
                          1e300,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_THROW(Currency::FromDouble(v), EConvertError);
    }
}

TEST(Currency, ArithmeticAndConversions) {
    // raw() counts ten-thousandths: FromRaw(12345) is 1.2345 and FromInt(2) is raw 20000, so the
    // sum is 32345 and the difference is -7655.
    const Currency a = Currency::FromRaw(12345);
    const Currency b = Currency::FromInt(2);
    EXPECT_DOUBLE_EQ(a.toDouble(), 1.2345);
    EXPECT_EQ((a + b).raw(), 32345);
    EXPECT_EQ((a - b).raw(), -7655);
    EXPECT_EQ((-a).raw(), -12345);
    EXPECT_LT(a, b);
    // Converting to double and back through FromDouble must give the same amount.
    EXPECT_EQ(Currency::FromDouble(a.toDouble()), a);
    Currency c = a;
    c += b;
    EXPECT_EQ(c.raw(), 32345);
    c -= a;
    EXPECT_EQ(c, b);
    EXPECT_EQ(Currency().raw(), 0);
}

}  // namespace
}  // namespace orbelo
