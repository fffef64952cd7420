// The sitting kept in this process, driven as the windows drive it but with
// no window at all: its replies, its numbers, and the files written from
// them.

#include "in_process_sitting.h"
#include "results_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zant;

namespace {

// Time as the test delivers it.
class ManualTime final : public TimeSource
{
public:
    std::chrono::nanoseconds now() const override { return 1000h; }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The press as the question window makes it; the reply must come before the
// call returns.
PressStep pressOk(Sitting &sitting, std::optional<Letter> selected,
                  const std::array<QString, 4> &options)
{
    std::optional<Expected<PressStep>> reply;
    sitting.press({selected, options},
                  [&reply](Expected<PressStep> step) { reply = std::move(step); });
    if (!reply || !*reply)
        qFatal("the press had no reply, or a failure");
    return reply->value();
}

// The letter of the right option of the question shown, looked up in the bank.
Letter rightLetter(const TestBank &bank, const ShownQuestion &shown)
{
    QuestionBank pool;
    bank.fill(pool);
    for (qsizetype p = 0; p < pool.size(); ++p) {
        const BankEntry entry = pool.entryAt(p);
        if (entry.question != shown.question)
            continue;
        for (std::size_t i = 0; i < 4; ++i) {
            if (shown.options[i] == entry.answer)
                return static_cast<Letter>(i);
        }
    }
    qFatal("the question shown is not in the bank");
}

} // namespace

class TestSitting final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void outcomeIsKeptAsNumbers();
    void theClockEndsTheSitting();

private:
    QJsonObject journal(InProcessSitting &sitting);

    std::unique_ptr<QTemporaryDir> m_dir;
    const TestBank m_bank = builtInTestBank();
    ManualTime m_time;
};

void TestSitting::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QJsonObject TestSitting::journal(InProcessSitting &sitting)
{
    sitting.journal().flush();
    return QJsonDocument::fromJson(readAll(sitting.journal().path())).object();
}

void TestSitting::outcomeIsKeptAsNumbers()
{
    InProcessSitting sitting({m_dir->path(), m_dir->filePath(u"Журнал"_s)},
                             [this] { return &m_bank; }, {});
    sitting.useTimeSource(m_time);
    sitting.setQuestionCountText(u"2"_s);
    sitting.setTimeLimitText(u"60"_s);
    sitting.setSurname(u"Иванов"_s);
    sitting.begin();
    QVERIFY(!sitting.scoreSoFar());

    PressStep step = pressOk(sitting, Letter::C, {});
    QCOMPARE(step.caption, u"Вопрос № 1"_s);
    QVERIFY(step.shown && step.selectOptionA && step.switchClockOn && !step.testEnded);
    QVERIFY(sitting.startClock());
    QVERIFY(!sitting.startClock());
    // The first press scores nothing, whatever was selected.
    QCOMPARE(sitting.scoreSoFar().value_or(-1), 0);

    for (const char16_t *caption : {u"Вопрос № 2", u"Вопрос № 3"}) {
        const ShownQuestion shown = *step.shown;
        step = pressOk(sitting, rightLetter(m_bank, shown), shown.options);
        QCOMPARE(step.caption, QString::fromUtf16(caption));
    }
    // The press that answered the second question ended the test.
    QVERIFY(step.testEnded && !step.shown);
    QVERIFY(!sitting.running());
    QCOMPARE(sitting.scoreSoFar().value_or(-1), 2);

    // Fixed at the end: a count typed afterwards grades nothing again.
    sitting.setQuestionCountText(u"100"_s);
    QCOMPARE(sitting.outcome().score.value_or(-1), 2);
    QCOMPARE(sitting.outcome().grade, 5);
    QVERIFY(pressOk(sitting, Letter::A, {}).testEnded);
    QCOMPARE(sitting.scoreSoFar().value_or(-1), 2);

    // The file takes the surname as it is when it is written.
    sitting.setSurname(u"Петров"_s);
    const Expected<QString> written = sitting.keepResult();
    QVERIFY2(written.hasValue(), qPrintable(written.error()));
    QCOMPARE(written.value(), m_dir->filePath(u"Тест ЗАНТ 2008 Петров.txt"_s));
    QCOMPARE(readAll(written.value()), resultsFileContent(u"Петров"_s, u"2"_s, u"5"_s));
    QCOMPARE(sitting.recordProblem(), QString());

    const QJsonObject record = journal(sitting);
    QCOMPARE(record.value(u"surname"_s).toString(), u"Иванов"_s);
    QCOMPARE(record.value(u"endReason"_s).toString(), u"last-question"_s);
    QCOMPARE(record.value(u"score"_s).toInt(), 2);
    QCOMPARE(record.value(u"grade"_s).toInt(), 5);
}

void TestSitting::theClockEndsTheSitting()
{
    InProcessSitting sitting({m_dir->path(), m_dir->filePath(u"Журнал"_s)},
                             [this] { return &m_bank; }, {});
    sitting.useTimeSource(m_time);
    sitting.setQuestionCountText(u"20"_s);
    sitting.setTimeLimitText(u"2"_s);
    sitting.begin();
    // The limit was read when the test began.
    sitting.setTimeLimitText(u"900"_s);
    QVERIFY(pressOk(sitting, std::nullopt, {}).switchClockOn);
    QVERIFY(sitting.startClock());

    QCOMPARE(sitting.tick().label, u"00:02"_s);
    QCOMPARE(sitting.tick().label, u"00:01"_s);
    const TickOutcome last = sitting.tick();
    QCOMPARE(last.label, u"00:00"_s);
    QVERIFY(last.timeUp);
    QVERIFY(!sitting.running());
    QCOMPARE(sitting.outcome().score.value_or(-1), 0);
    QCOMPARE(sitting.outcome().grade, 2);
    // Over: the end of the program marks nothing interrupted.
    sitting.interrupt();

    const QJsonObject record = journal(sitting);
    QCOMPARE(record.value(u"status"_s).toString(), u"finished"_s);
    QCOMPARE(record.value(u"endReason"_s).toString(), u"time-up"_s);
    QCOMPARE(record.value(u"settings"_s).toObject().value(u"timeLimitSeconds"_s).toInt(), 900);
}

QTEST_GUILESS_MAIN(TestSitting)
#include "tst_sitting.moc"
