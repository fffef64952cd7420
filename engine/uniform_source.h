#pragma once

#include <random>

namespace zant {

// Where the test run takes its random numbers from: single-precision values
// spread uniformly over [0, 1), reseeded from the clock at every press.
class UniformSource
{
public:
    virtual ~UniformSource() = default;

    virtual void reseedFromClock() = 0;
    // The next value u, 0 <= u < 1.
    virtual float next() = 0;
};

// The program's source: a Mersenne Twister seeded from the system clock.
class ClockSeededSource final : public UniformSource
{
public:
    void reseedFromClock() override;
    float next() override;

private:
    std::mt19937 m_generator;
};

} // namespace zant
