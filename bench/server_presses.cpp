// The classroom server's round trips, printed beside a floor (a bare
// "SELECT 1" over the same connection), never judged:
//   1. one seat's press over the connection given, N presses: median, p99,
//      and the same with the commit not waiting for the disk, to show what
//      the durable commit adds;
//   2. 30 seats at once, one press a second each for SECONDS seconds;
//   3. a burst: 30 seats pressing within the same 10 ms.
// Arguments: SEAT_CONNINFO ADMIN_PASSWORD [PRESSES] [SECONDS].
// bench/server.sh starts a private cluster and runs it.

#include "server/seat_calls.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace zant::server;
using Clock = std::chrono::steady_clock;

namespace {

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void line(const char *what, const std::vector<double> &values, const char *floor = nullptr)
{
    std::printf("%-44s n=%5zu  median %8.0f us  p99 %8.0f us  max %8.0f us%s%s\n", what,
                values.size(), quantile(values, 0.5), quantile(values, 0.99),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()),
                floor ? "  " : "", floor ? floor : "");
}

// One seat: its connection, its attempt, its press count.
struct Seat
{
    std::unique_ptr<Connection> connection;
    std::unique_ptr<SeatCalls> calls;
    QByteArray token;
    int press = 0;
    bool ok = true;
};

bool beginSeat(Seat &seat, const QString &conninfo, const QString &password, int number)
{
    auto opened = Connection::open(conninfo);
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
        return false;
    }
    seat.connection = std::move(opened.value());
    seat.calls = std::make_unique<SeatCalls>(*seat.connection);
    const auto grant = seat.calls->checkPassword(password);
    if (!grant || !grant.value()) {
        std::fprintf(stderr, "password: %s\n", qPrintable(grant.error()));
        return false;
    }
    const auto token = seat.calls->begin(u"Скамья %1"_s.arg(number), u"bench"_s, u"bench"_s,
                                         grant.value(), 111, 3600);
    if (!token) {
        std::fprintf(stderr, "begin: %s\n", qPrintable(token.error()));
        return false;
    }
    seat.token = token.value();
    seat.press = 0;
    return true;
}

// One press, timed; a new attempt when this one has ended.
bool timedPress(Seat &seat, const QString &conninfo, const QString &password, int number,
                std::vector<double> &out)
{
    if (seat.press >= 111 && !beginSeat(seat, conninfo, password, number))
        return false;
    ++seat.press;
    const auto start = Clock::now();
    const auto pressed = seat.calls->press(seat.token, seat.press, seat.press % 4);
    out.push_back(microseconds(Clock::now() - start));
    if (!pressed) {
        std::fprintf(stderr, "press: %s\n", qPrintable(pressed.error()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: zant-bench-server SEAT_CONNINFO ADMIN_PASSWORD [PRESSES] [SECONDS]\n",
                   stderr);
        return 2;
    }
    const QString conninfo = arguments[1];
    const QString password = arguments[2];
    const int presses = arguments.size() > 3 ? arguments[3].toInt() : 2000;
    const int seconds = arguments.size() > 4 ? arguments[4].toInt() : 10;
    constexpr int kSeats = 30;

    // 1. One seat, back to back, beside SELECT 1.
    Seat one;
    if (!beginSeat(one, conninfo, password, 0))
        return 1;
    std::vector<double> floor;
    std::vector<double> single;
    for (int i = 0; i < presses; ++i) {
        const auto start = Clock::now();
        if (!one.connection->run("SELECT 1"))
            return 1;
        floor.push_back(microseconds(Clock::now() - start));
        if (!timedPress(one, conninfo, password, 0, single))
            return 1;
    }
    line("floor: SELECT 1, one connection", floor);
    line("press, one seat, back to back", single, "(target median <= 1000 us)");

    // The same presses with the commit not waiting for the disk: what the
    // press itself costs, beside what the durable commit adds. The program
    // never runs so (a confirmed answer must survive a crash).
    const QString lazy = conninfo + u" options='-c synchronous_commit=off'"_s;
    Seat unsynced;
    if (!beginSeat(unsynced, lazy, password, 0))
        return 1;
    std::vector<double> lazyPresses;
    for (int i = 0; i < presses; ++i)
        if (!timedPress(unsynced, lazy, password, 0, lazyPresses))
            return 1;
    line("  for comparison: commit not waiting for disk", lazyPresses);

    // 2. 30 seats, one press a second each, their seconds spread.
    std::vector<Seat> seats(kSeats);
    for (int s = 0; s < kSeats; ++s)
        if (!beginSeat(seats[static_cast<std::size_t>(s)], conninfo, password, s + 1))
            return 1;
    std::mutex lock;
    std::vector<double> steady;
    std::atomic<int> failed{0};
    {
        std::vector<std::thread> threads;
        const auto begin = Clock::now();
        for (int s = 0; s < kSeats; ++s) {
            threads.emplace_back([&, s] {
                std::vector<double> mine;
                Seat &seat = seats[static_cast<std::size_t>(s)];
                for (int t = 0; t < seconds; ++t) {
                    std::this_thread::sleep_until(begin + std::chrono::seconds(t) +
                                                  std::chrono::milliseconds(s * 1000 / kSeats));
                    if (!timedPress(seat, conninfo, password, s + 1, mine))
                        ++failed;
                }
                const std::scoped_lock guard(lock);
                steady.insert(steady.end(), mine.begin(), mine.end());
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    line("press, 30 seats at one press a second", steady, "(target p99 <= 20000 us)");

    // 3. A burst: all 30 press at the same instant (within 10 ms).
    std::vector<double> burst;
    {
        std::vector<std::thread> threads;
        const auto at = Clock::now() + std::chrono::milliseconds(200);
        for (int s = 0; s < kSeats; ++s) {
            threads.emplace_back([&, s] {
                std::vector<double> mine;
                std::this_thread::sleep_until(at + std::chrono::microseconds(s * 10000 / kSeats));
                if (!timedPress(seats[static_cast<std::size_t>(s)], conninfo, password, s + 1,
                                mine))
                    ++failed;
                const std::scoped_lock guard(lock);
                burst.insert(burst.end(), mine.begin(), mine.end());
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    line("press, burst of 30 within 10 ms", burst, "(target p99 <= 20000 us)");
    std::printf("failed presses: %d\n", failed.load());
    return failed.load() == 0 ? 0 : 1;
}
