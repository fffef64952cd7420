#pragma once

namespace zant {

// The grade, 2 to 5, for a number of right answers against the configured
// question count, which is not rounded and not reduced when the clock ended
// the test early.
int gradeFor(double score, double questionCount);

} // namespace zant
