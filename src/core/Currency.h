#pragma once
// Money as the ERP keeps it: a fixed-point amount with four decimal places, held as a 64-bit count of
// ten-thousandths.
#include <cstdint>
#include <string>

namespace orbelo {

class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency FromRaw(int64_t tenThousandths) {
        Currency c;
        c.raw_ = tenThousandths;
        return c;
    }
    // Rounds half away from zero to the nearest ten-thousandth.
    static Currency FromDouble(double value);
    static constexpr Currency FromInt(int64_t units) { return FromRaw(units * 10000); }

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / 10000.0; }

    friend constexpr bool operator==(Currency a, Currency b) { return a.raw_ == b.raw_; }
    friend constexpr auto operator<=>(Currency a, Currency b) { return a.raw_ <=> b.raw_; }
    friend constexpr Currency operator+(Currency a, Currency b) { return FromRaw(a.raw_ + b.raw_); }
    friend constexpr Currency operator-(Currency a, Currency b) { return FromRaw(a.raw_ - b.raw_); }
    constexpr Currency operator-() const { return FromRaw(-raw_); }
    Currency& operator+=(Currency o) {
        raw_ += o.raw_;
        return *this;
    }
    Currency& operator-=(Currency o) {
        raw_ -= o.raw_;
        return *this;
    }

private:
    int64_t raw_ = 0;
};

}  // namespace orbelo
