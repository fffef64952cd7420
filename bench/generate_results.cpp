// Fills a folder with results files through the program's own writer, for
// timing the collector on a folder of realistic size.
#include "records/results_file.h"

#include <QCoreApplication>
#include <QTextStream>
#include <array>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    bool countRead = false;
    const int count = arguments.size() == 3 ? arguments.at(2).toInt(&countRead) : 0;
    if (!countRead || count < 0) {
        err << u"Использование: zant-results-generate ПАПКА ЧИСЛО_ФАЙЛОВ\n"_s;
        return 2;
    }
    static const std::array<QString, 8> stems = {u"Иванов"_s,   u"Петрова"_s,   u"Сидоренко"_s,
                                                 u"Ёлкин"_s,    u"Кузнецова"_s, u"Smith"_s,
                                                 u"Щербаков"_s, u"Абрамян"_s};
    for (int i = 0; i < count; ++i) {
        const QString surname =
            stems[static_cast<std::size_t>(i) % stems.size()] % u' ' % QString::number(i);
        const int score = i % 21;
        const zant::Expected<QString> written = zant::writeResultsFile(
            arguments.at(1), surname, QString::number(score), QString::number(2 + i % 4));
        if (!written) {
            err << written.error() << '\n';
            return 1;
        }
    }
    return 0;
}
