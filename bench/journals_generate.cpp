// Fills a folder with attempt journals through the program's own journal
// writer, for timing the teacher's report (bench/teacher_report.sh): each a
// finished attempt of 20 answers from the compiled-in bank, right with a
// probability that depends on the examinee, so that every figure has work.

#include "bank/bank_content.h"
#include "bank/question_bank.h"
#include "records/journal.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimeZone>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    bool countRead = false;
    const int count = arguments.size() == 3 ? arguments.at(2).toInt(&countRead) : 0;
    if (!countRead || count < 0) {
        err << u"Использование: zant-bench-journals ПАПКА ЧИСЛО_ФАЙЛОВ\n"_s;
        return 2;
    }
    zant::QuestionBank bank;
    zant::buildQuestionBank(bank);
    QList<QChar> keys;
    for (qsizetype i = 0; i < bank.size(); ++i) {
        const zant::BankEntry entry = bank.entryAt(i);
        const QStringList options = {entry.optionA, entry.optionB, entry.optionC, entry.optionD};
        keys.append(QChar(
            u'A' + static_cast<char16_t>(std::max<qsizetype>(0, options.indexOf(entry.answer)))));
    }
    // A fixed seed: the same folder every time.
    QRandomGenerator random(20261222);
    QList<int> entries(bank.size());
    std::iota(entries.begin(), entries.end(), 0);
    const QDateTime first(QDate(2026, 12, 1), QTime(9, 0), QTimeZone(3 * 3600));
    for (int i = 0; i < count; ++i) {
        zant::JournalStart start;
        start.programName = u"zant-test"_s;
        start.programVersion = u"1.0.0"_s;
        start.bankName = zant::kBuiltInBankName.toString();
        start.bankSha256 = zant::builtInBankSha256();
        start.bankEntries = static_cast<int>(bank.size());
        start.computer = u"klass-%1"_s.arg(i % 12);
        start.account = u"student"_s;
        start.surname = u"Ученик %1"_s.arg(i % 3000);
        start.questionCount = 20;
        start.timeLimitSeconds = 1200;
        start.startedAt = first.addSecs(i * 61LL);
        start.suffix = u"%1"_s.arg(i % 0x1000000, 6, 16, QChar(u'0'));
        zant::Journal journal(start);
        std::shuffle(entries.begin(), entries.end(), random);
        const double ability = random.generateDouble();
        int score = 0;
        for (int q = 0; q < 20; ++q) {
            const int entry = entries.at(q);
            const QChar key = keys.at(entry);
            const bool right = random.generateDouble() < 0.25 + 0.7 * ability;
            const QChar chosen =
                right ? key
                      : QChar(u'A' + static_cast<char16_t>(
                                         (key.unicode() - u'A' + 1 + random.bounded(3)) % 4));
            journal.appendAnswer({entry, chosen, right, 1200 - 50 * q});
            score += right ? 1 : 0;
        }
        journal.finish(zant::JournalEndReason::LastQuestion, score,
                       score < 10   ? 2
                       : score < 14 ? 3
                       : score < 17 ? 4
                                    : 5,
                       start.startedAt.addSecs(1000));
        if (const zant::Expected<> written = journal.writeTo(arguments.at(1)); !written) {
            err << written.error() << '\n';
            return 1;
        }
    }
    return 0;
}
