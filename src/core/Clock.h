#pragma once
// The one source of "now" and the one way to wait. Tests replace both, so that no test sleeps for real
// or depends on the wall clock.
#include <memory>

#include "core/TDateTime.h"

namespace orbelo {

class Clock {
public:
    virtual ~Clock() = default;
    // Current local date and time.
    virtual TDateTime now() = 0;
    // Blocks the program for the given number of milliseconds.
    virtual void sleepMs(long long milliseconds) = 0;
};

// The system clock (local time) and a real sleep.
class SystemClock : public Clock {
public:
    TDateTime now() override;
    void sleepMs(long long milliseconds) override;
};

// A clock for tests: time stands still unless advanced; sleeping advances it and records the wait.
class ManualClock : public Clock {
public:
    explicit ManualClock(TDateTime start) : now_(start) {}
    TDateTime now() override { return now_; }
    void sleepMs(long long milliseconds) override;
    void set(TDateTime t) { now_ = t; }
    void advanceSeconds(double seconds) { now_ += seconds / 86400.0; }
    long long totalSleptMs() const { return slept_; }
    int sleepCount() const { return sleeps_; }

private:
    TDateTime now_;
    long long slept_ = 0;
    int sleeps_ = 0;
};

// The process-wide clock (a SystemClock unless replaced).
Clock& clock();
TDateTime Now();
void Sleep(long long milliseconds);

// Replaces the process-wide clock for the lifetime of the guard (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& replacement);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace orbelo
