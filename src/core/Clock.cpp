/*
 * Routes every read of the time and every wait through one process-wide clock: a SystemClock made
 * on first use, or the clock the most recent live ScopedClock installed, which each guard puts
 * back to the previous one when it ends.
 */
#include "core/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace orbelo {

TDateTime SystemClock::now() {
    using namespace std::chrono;
    const auto tp = system_clock::now();
    const std::time_t t = system_clock::to_time_t(tp);
    const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    // localtime_r can report second 60 for a leap second; it is passed on as 59.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms));
}

void SystemClock::sleepMs(long long milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ManualClock::sleepMs(long long milliseconds) {
    ++sleeps_;
    if (milliseconds > 0) {
        slept_ += milliseconds;
        // The clock counts days, so 1500 ms adds 1500/86400000 of a day.
        now_ += static_cast<double>(milliseconds) / 86400000.0;
    }
}

namespace {
SystemClock& systemClock() {
    static SystemClock c;
    return c;
}
Clock* current = nullptr;
}  // namespace

Clock& clock() { return current ? *current : systemClock(); }
TDateTime Now() { return clock().now(); }
void Sleep(long long milliseconds) { clock().sleepMs(milliseconds); }

ScopedClock::ScopedClock(Clock& replacement) : previous_(current) { current = &replacement; }
ScopedClock::~ScopedClock() { current = previous_; }

}  // namespace orbelo
