// zant-bench-journal FOLDER [ROUNDS]: the attempt journal's write after a
// press, as the program does it (the whole object made again, turned into
// JSON, written whole through writeFileWhole with fdatasync), timed one write
// at a time in FOLDER, which should be on the file system the journals will
// live on. Prints, for a journal of 20 answers (the default count) and of 111
// (the largest), the median and the 90th percentile of ROUNDS writes (201 by
// default), of making the JSON bytes alone, and of the disk's floor: the same
// bytes written over one file in place with fdatasync, no new file, no rename.

#include "base/file_access.h"
#include "records/journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace zant;

namespace {

double percentileMicroseconds(std::vector<qint64> ns, double p)
{
    std::sort(ns.begin(), ns.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(ns.size() - 1) + 0.5);
    return static_cast<double>(ns[at]) / 1000.0;
}

Journal journalOf(int answers)
{
    JournalStart start;
    start.programName = u"zant-test"_s;
    start.programVersion = u"1.0.0"_s;
    start.bankName = kBuiltInBankName.toString();
    start.bankSha256 = QString(64, u'0');
    start.bankEntries = 112;
    start.computer = u"класс-3"_s;
    start.account = accountName();
    start.surname = u"Иванова-Петрова"_s;
    start.questionCount = answers;
    start.timeLimitSeconds = 900;
    start.startedAt = QDateTime::currentDateTime();
    start.suffix = randomJournalSuffix();
    Journal journal(start);
    for (int i = 0; i < answers; ++i)
        journal.appendAnswer({(i * 37) % 112, QChar(u'A' + i % 4), i % 3 != 0, 900 - 7 * i});
    return journal;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: zant-bench-journal FOLDER [ROUNDS]\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    const int rounds = arguments.size() > 2 ? std::max(arguments.at(2).toInt(), 11) : 201;

    for (const int answers : {20, 111}) {
        const Journal journal = journalOf(answers);
        std::vector<qint64> json;
        std::vector<qint64> write;
        QElapsedTimer clock;
        qsizetype bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            clock.start();
            bytes = journal.toJson().size();
            json.push_back(clock.nsecsElapsed());
            clock.start();
            if (const Expected<> written = journal.writeTo(folder); !written) {
                std::fprintf(stderr, "zant-bench-journal: %s\n", qUtf8Printable(written.error()));
                return 1;
            }
            write.push_back(clock.nsecsElapsed());
        }
        const QByteArray bytesOnce = journal.toJson();
        const QByteArray floorPath = QFile::encodeName(QDir(folder).filePath(u"floor"_s));
        std::vector<qint64> floor;
        for (int r = 0; r < rounds; ++r) {
            clock.start();
            const int fd = ::open(floorPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 ||
                ::pwrite(fd, bytesOnce.constData(), static_cast<std::size_t>(bytesOnce.size()),
                         0) != bytesOnce.size() ||
                ::fdatasync(fd) != 0) {
                std::fprintf(stderr, "zant-bench-journal: the floor's write failed\n");
                return 1;
            }
            ::close(fd);
            floor.push_back(clock.nsecsElapsed());
        }
        ::unlink(floorPath.constData());
        std::printf("journal_%d_bytes %lld\n", answers, static_cast<long long>(bytes));
        std::printf("journal_%d_json_median_us %.1f\n", answers, percentileMicroseconds(json, 0.5));
        std::printf("journal_%d_write_median_us %.1f\n", answers,
                    percentileMicroseconds(write, 0.5));
        std::printf("journal_%d_write_p90_us %.1f\n", answers, percentileMicroseconds(write, 0.9));
        std::printf("journal_%d_floor_median_us %.1f\n", answers,
                    percentileMicroseconds(floor, 0.5));
    }
    return 0;
}
