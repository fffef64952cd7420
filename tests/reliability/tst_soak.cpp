// One whole test of 111 questions through the windows, presses and ticks
// past its end, then a million ticks: nothing crashes, nothing leaks (under
// ASan), memory stays flat, and the result on screen and in the file is the
// one the examinee earned.

#include "admin/app_identity.h"
#include "records/results_file.h"
#include "tests/support/journal_check.h"
#include "tests/ui/window_fixture.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTextEdit>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

#if defined(__SANITIZE_ADDRESS__)
// ASan keeps freed blocks in a quarantine of 256 MiB by default, which a
// million ticks' small strings would fill and show as growth. A small one
// still catches a use after free of the latest blocks; ASAN_OPTIONS can
// override it.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=1";
}
#endif

namespace {

// Resident pages of this process, from /proc/self/statm.
qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

class TestSoak final : public QObject
{
    Q_OBJECT

private slots:
    void wholeTestThenAMillionTicks();
};

void TestSoak::wholeTestThenAMillionTicks()
{
    PrivateHome home;
    home.writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
    WindowSet windows;
    windows.start();
    QuestionWindow &question = startTest(windows, u"Соколова"_s, u"111"_s);
    auto *ok = find<QPushButton>(&question, control::kQuestionOk);
    QTest::keyClick(ok, Qt::Key_Space);
    // Every tenth answer wrong: 100 of 111 right, grade 4. The answer to the
    // 111th is the press that ends the test.
    int right = 0;
    for (int n = 1; n <= 111; ++n) {
        QCOMPARE(question.windowTitle(), u"Вопрос № "_s + QString::number(n));
        // A tick between presses, as the clock gives them.
        question.tick();
        answer(question, n % 10 == 0 ? Answer::Wrong : Answer::Right);
        right += n % 10 == 0 ? 0 : 1;
    }
    QCOMPARE(right, 100);
    QVERIFY(!question.isVisible());
    ResultsWindow &results = windows.results();
    QVERIFY(results.isVisible());
    auto *score = find<QLineEdit>(&results, control::kScoreBox);
    auto *grade = find<QLineEdit>(&results, control::kGradeBox);
    QCOMPARE(score->text(), u"100"_s);
    QCOMPARE(grade->text(), u"4"_s);

    // Past the end: the hidden window's OK and its clock, again and again.
    for (int i = 0; i < 1000; ++i) {
        ok->click();
        question.tick();
    }
    QVERIFY(!question.isVisible());
    QVERIFY(results.isVisible());
    QCOMPARE(score->text(), u"100"_s);
    QCOMPARE(grade->text(), u"4"_s);

    // The journal lists the 111 answers with the same score, whatever came
    // after the end, once its writer has caught up.
    QVERIFY(windows.journal().flush());
    const QStringList journals = journalsBelow(home.path());
    QCOMPARE(journals.size(), 1);
    QFile journalFile(journals.first());
    QVERIFY(journalFile.open(QIODevice::ReadOnly));
    const QJsonObject journal = QJsonDocument::fromJson(journalFile.readAll()).object();
    QCOMPARE(journal.value(u"answers"_s).toArray().size(), 111);
    QCOMPARE(journal.value(u"score"_s).toInt(), 100);
    QCOMPARE(journal.value(u"grade"_s).toInt(), 4);
    QCOMPARE(journalFaults(journals), QString());

    // A million more ticks, counting far below zero. Memory must not grow
    // with them: each tick's strings are let go. It is compared from the
    // 100,000th tick on, once the allocator has settled (under ASan its
    // quarantine and size classes fill first, by about 5 MiB).
    auto *clock = find<QLabel>(&question, control::kClock);
    const qint64 before = residentBytes();
    qint64 settled = -1;
    for (int i = 0; i < 1000000; ++i) {
        if (i == 100000)
            settled = residentBytes();
        question.tick();
    }
    const qint64 after = residentBytes();
    qInfo("resident memory before the million ticks %lld KiB, at the 100,000th %lld KiB, "
          "after %lld KiB; the clock shows %s",
          before / 1024, settled / 1024, after / 1024, qPrintable(clock->text()));
    QVERIFY(before > 0 && settled > 0);
    // A leak of even a few bytes a tick would show here.
    QVERIFY2(after - settled < qint64{1024} * 1024,
             qPrintable(u"grew by %1 KiB"_s.arg((after - settled) / 1024)));
    QVERIFY2(after - before < qint64{8} * 1024 * 1024,
             qPrintable(u"grew by %1 KiB in all"_s.arg((after - before) / 1024)));
    // 900 s less a million and a thousand and 111 ticks: about -16699 minutes.
    QVERIFY(clock->text().startsWith(u"-16"_s));
    QVERIFY(!question.isVisible());
    QVERIFY(results.isVisible());
    QCOMPARE(score->text(), u"100"_s);
    QCOMPARE(grade->text(), u"4"_s);

    // The result still goes into the file as earned.
    SeenBox prompt;
    answerNextBox(prompt, QMessageBox::Yes);
    QTest::mouseClick(find<QPushButton>(&results, control::kResultsOk), Qt::LeftButton);
    QVERIFY(windows.hasEnded());
    QFile file(home.resultsDirectory() + u"/Тест ЗАНТ 2008 Соколова.txt"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto parsed = parseResultsFile(file.readAll());
    QVERIFY2(parsed.hasValue(), qPrintable(parsed.error()));
    QCOMPARE(parsed.value().score, 100);
    QCOMPARE(parsed.value().grade, 4);
}

ZANT_WINDOW_TEST_MAIN(TestSoak)

#include "tst_soak.moc"
