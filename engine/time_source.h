#pragma once

#include <chrono>

namespace zant {

// Where the countdown clock reads the time from. Only differences between
// two readings mean anything; tests give one of their own and deliver the
// time they want, the program uses BootTimeSource.
class TimeSource
{
public:
    virtual ~TimeSource() = default;

    virtual std::chrono::nanoseconds now() const = 0;
};

// CLOCK_BOOTTIME: steady, never set back, and counting on while the process
// is stopped and while the machine is suspended. A suspend counts because an
// examinee can suspend a desktop session from its menu without any right of
// an administrator; a clock that paused then would give them the same extra
// time a stopped process used to.
class BootTimeSource final : public TimeSource
{
public:
    std::chrono::nanoseconds now() const override;
};

// The program's time source, alive for the whole run.
const TimeSource &bootTimeSource();

} // namespace zant
