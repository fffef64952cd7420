#pragma once

// The seed of a randomised test: ZANT_TEST_SEED when it is set, so that a
// failing run can be repeated, or a new one from the system. It is printed
// either way, with how to set it.

#include <QByteArray>
#include <QtGlobal>
#include <random>

namespace zant::test {

inline unsigned testSeed(const char *what)
{
    bool given = false;
    const QByteArray text = qgetenv("ZANT_TEST_SEED");
    unsigned seed = text.toUInt(&given);
    if (!given)
        seed = std::random_device{}();
    qInfo("%s seeded with %u%s (ZANT_TEST_SEED=%u repeats it)", what, seed,
          given ? " from ZANT_TEST_SEED" : "", seed);
    return seed;
}

} // namespace zant::test
