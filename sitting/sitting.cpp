#include "sitting.h"

namespace zant {

Sitting::~Sitting() = default;

QString scoreText(std::optional<int> score)
{
    return score ? QString::number(*score) : QString();
}

} // namespace zant
