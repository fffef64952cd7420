#include "uniform_source.h"

#include <chrono>
#include <cstdint>

namespace zant {

void ClockSeededSource::reseedFromClock()
{
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    const auto bits = static_cast<std::uint64_t>(ticks);
    std::seed_seq seed{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    m_generator.seed(seed);
}

float ClockSeededSource::next()
{
    // The top 24 bits of one draw, scaled by 2^-24: every float value
    // k / 2^24 is equally likely and 1.0 is never reached, which a float
    // uniform_real_distribution does not promise.
    const auto top = static_cast<std::uint32_t>(m_generator() >> 8);
    return static_cast<float>(top) * 0x1p-24f;
}

} // namespace zant
