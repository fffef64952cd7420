// A seat as a test drives it from outside, so that its clocks can be made
// to run slow (libfaketime): begins an attempt with the administrator's
// settings (count and limit from the arguments), presses once to start the
// server's clock, waits WAIT_MS by its own clock, presses again with option
// A and prints what it saw:
//   attempt: TOKEN_HEX
//   waited_ms: N        (by this process's clock)
//   ended: true|false
// Arguments: CONNINFO ADMIN_PASSWORD COUNT LIMIT WAIT_MS.

#include "server/seat_calls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 6) {
        std::fputs("usage: seat_probe CONNINFO ADMIN_PASSWORD COUNT LIMIT WAIT_MS\n", stderr);
        return 2;
    }
    auto fail = [](const QString &message) {
        std::fputs((message + u'\n').toUtf8().constData(), stderr);
        return 1;
    };
    auto connection = zant::server::Connection::open(arguments[1]);
    if (!connection)
        return fail(connection.error());
    zant::server::SeatCalls calls(*connection.value());
    const auto grant = calls.checkPassword(arguments[2]);
    if (!grant || !grant.value())
        return fail(u"password refused: "_s + grant.error());
    const auto token = calls.begin(u"Медленные часы"_s, u"probe"_s, u"probe"_s, grant.value(),
                                   arguments[3].toDouble(), arguments[4].toInt());
    if (!token)
        return fail(token.error());
    const auto first = calls.press(token.value(), 1, std::nullopt);
    if (!first || first.value().testEnded)
        return fail(u"first press: "_s + first.error());
    QElapsedTimer clock;
    clock.start();
    const qint64 wait = arguments[5].toLongLong();
    while (clock.elapsed() < wait)
        QThread::msleep(5);
    const qint64 waited = clock.elapsed();
    const auto second = calls.press(token.value(), 2, 0);
    if (!second)
        return fail(u"second press: "_s + second.error());
    std::printf("attempt: %s\nwaited_ms: %lld\nended: %s\n", token.value().toHex().constData(),
                static_cast<long long>(waited), second.value().testEnded ? "true" : "false");
    return 0;
}
