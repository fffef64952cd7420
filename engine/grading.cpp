#include "grading.h"

namespace zant {

int gradeFor(double score, double questionCount)
{
    // Each product is stored in a double before it is compared, so no wider
    // intermediate value reaches the comparison. A score equal to a product
    // stays at the lower grade.
    const double for3 = questionCount * 0.71;
    const double for4 = questionCount * 0.81;
    const double for5 = questionCount * 0.91;

    if (score > for5)
        return 5;
    if (score > for4)
        return 4;
    if (score > for3)
        return 3;
    return 2;
}

} // namespace zant
