#include "time_source.h"

#include <ctime>

namespace zant {

std::chrono::nanoseconds BootTimeSource::now() const
{
    timespec reading = {};
    // CLOCK_BOOTTIME exists on every Linux kernel the program runs on; should
    // it fail, CLOCK_MONOTONIC is the nearest steady clock.
    if (::clock_gettime(CLOCK_BOOTTIME, &reading) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &reading);
    return std::chrono::seconds(reading.tv_sec) + std::chrono::nanoseconds(reading.tv_nsec);
}

const TimeSource &bootTimeSource()
{
    static const BootTimeSource source;
    return source;
}

} // namespace zant
