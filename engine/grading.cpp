#include "grading.h"

using namespace Qt::StringLiterals;

namespace zant {

QString gradeFor(double score, double questionCount)
{
    // Each product is stored in a double before it is compared, so no wider
    // intermediate value reaches the comparison. A score equal to a product
    // stays at the lower grade.
    const double for3 = questionCount * 0.71;
    const double for4 = questionCount * 0.81;
    const double for5 = questionCount * 0.91;

    QString grade;
    if (score <= for3)
        grade = u"2"_s;
    if (score > for3 && score <= for4)
        grade = u"3"_s;
    if (score > for4 && score <= for5)
        grade = u"4"_s;
    if (score > for5)
        grade = u"5"_s;
    return grade;
}

} // namespace zant
