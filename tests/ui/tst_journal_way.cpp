// The attempt journal seen from the examinee's way through the real windows:
// what it lists against what was shown and chosen, and against the results
// file; a second attempt; the end by the clock; a journal folder that cannot
// be written.

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "bank/bank_content.h"
#include "records/results_file.h"
#include "sitting/journal_keeper.h"
#include "tests/support/captured_standard_error.h"
#include "tests/support/faulty_folder.h"
#include "tests/support/journal_check.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRadioButton>
#include <QTextEdit>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

QRadioButton *optionButton(QWidget *question, int i)
{
    static const QString names[4] = {u"OptionA"_s, u"OptionB"_s, u"OptionC"_s, u"OptionD"_s};
    return find<QRadioButton>(question, names[i]);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bank index of the entry whose question text the window shows.
int shownEntry(QWidget *question)
{
    static const QuestionBank bank = [] {
        QuestionBank full;
        buildQuestionBank(full);
        return full;
    }();
    const QString text = find<QTextEdit>(question, u"Вопрос1"_s)->toPlainText();
    const QString options = find<QTextEdit>(question, u"txtA"_s)->toPlainText();
    for (qsizetype p = 0; p < bank.size(); ++p) {
        const BankEntry e = bank.entryAt(p);
        if (e.question == text && e.optionA == options)
            return bank.entryIndexAt(p);
    }
    return -1;
}

// What the examinee did for one question.
struct Asked
{
    int entry = -1;
    QChar chosen;
    bool right = false;
};

} // namespace

class TestJournalWay final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoAttemptsUnderOneSurname();
    void endByTheClock();
    void eachReadingTakesTheTextOfItsMoment();
    void journalFolderThatCannotBeWritten_data();
    void journalFolderThatCannotBeWritten();
    void answerThatCannotBeWrittenIsSaid();

private:
    // The administrator sets the count and the time, the examinee types the
    // surname; the question window is open, before its first press.
    QuestionWindow &toQuestions(WindowSet &windows, const QString &surname, int count, int seconds);
    // Presses through a whole test, answering question n right when right(n).
    QList<Asked> answerAll(QuestionWindow &question, int count,
                           const std::function<bool(int)> &right);
    QString journalFolder() const { return m_home->resultsDirectory() + u"/Журнал"_s; }
    QStringList journals() const;
    void useJournalFolder(const QString &folder);

    std::unique_ptr<PrivateHome> m_home;
};

void TestJournalWay::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
}

void TestJournalWay::cleanup()
{
    m_home.reset();
}

QuestionWindow &TestJournalWay::toQuestions(WindowSet &windows, const QString &surname, int count,
                                            int seconds)
{
    windows.start();
    type(find<QLineEdit>(&windows.password(), u"Text1"_s), u"4321"_s);
    QTest::mouseClick(find<QPushButton>(&windows.password(), u"Command1"_s), Qt::LeftButton);
    auto *countBox = find<QLineEdit>(&windows.settings(), u"txtКоличество"_s);
    auto *timeBox = find<QLineEdit>(&windows.settings(), u"txtВремя"_s);
    countBox->selectAll();
    type(countBox, QString::number(count));
    timeBox->selectAll();
    type(timeBox, QString::number(seconds));
    QTest::mouseClick(find<QPushButton>(&windows.settings(), u"cmdOK"_s), Qt::LeftButton);
    auto *surnameBox = find<QLineEdit>(&windows.identification(), u"txtФамилия"_s);
    type(surnameBox, surname);
    QTest::keyClick(surnameBox, Qt::Key_Return);
    return windows.question();
}

QList<Asked> TestJournalWay::answerAll(QuestionWindow &question, int count,
                                       const std::function<bool(int)> &right)
{
    QList<Asked> asked;
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    for (int n = 1; n <= count; ++n) {
        QTest::keyClick(ok, Qt::Key_Space);
        const int key = rightOption(&question);
        const int chosen = right(n) ? key : (key + 1) % 4;
        optionButton(&question, chosen)->setChecked(true);
        asked.append({shownEntry(&question), QChar(u'A' + chosen), right(n)});
    }
    QTest::keyClick(ok, Qt::Key_Space);
    return asked;
}

QStringList TestJournalWay::journals() const
{
    QStringList paths;
    const QDir folder(journalFolder());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

void TestJournalWay::useJournalFolder(const QString &folder)
{
    const QString ini = m_home->path() + u"/config/zant-test/installation.ini"_s;
    Installation values = loadInstallationFrom(ini);
    values.journalDirectory = folder;
    const Expected<> saved =
        saveInstallation(values, ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
}

void TestJournalWay::twoAttemptsUnderOneSurname()
{
    const QString surname = u"Петрова"_s;
    const QString resultsFile = m_home->resultsDirectory() + u'/' + resultsFileName(surname);
    QVERIFY(!QFileInfo::exists(journalFolder()));

    // First attempt: right, wrong, right.
    QList<Asked> first;
    {
        WindowSet windows;
        QuestionWindow &question = toQuestions(windows, surname, 3, 900);
        first = answerAll(question, 3, [](int n) { return n != 2; });
        SeenBox prompt;
        answerNextBox(prompt, QMessageBox::Yes);
        QTest::mouseClick(find<QPushButton>(&windows.results(), u"CommandOK"_s), Qt::LeftButton);
        QVERIFY(windows.hasEnded());
        QCOMPARE(windows.journal().problem(), QString());
    }
    // The folder was made by the program; one journal in it.
    const QStringList afterFirst = journals();
    QCOMPARE(afterFirst.size(), 1);
    const auto results = parseResultsFile(readAll(resultsFile));
    QVERIFY2(results.hasValue(), qPrintable(results.error()));
    const ResultsRecord &record = results.value();
    QCOMPARE(record.score, 2);

    const QByteArray firstBytes = readAll(afterFirst.first());
    const QJsonObject journal = QJsonDocument::fromJson(firstBytes).object();
    QCOMPARE(journal.value(u"surname"_s).toString(), surname);
    QCOMPARE(journal.value(u"status"_s).toString(), u"finished"_s);
    QCOMPARE(journal.value(u"endReason"_s).toString(), u"last-question"_s);
    QCOMPARE(journal.value(u"score"_s).toInt(), record.score);
    QCOMPARE(journal.value(u"grade"_s).toInt(), record.grade);
    QCOMPARE(journal.value(u"settings"_s).toObject(),
             (QJsonObject{{u"questionCount"_s, 3}, {u"timeLimitSeconds"_s, 900}}));
    QCOMPARE(journal.value(u"bank"_s).toObject().value(u"sha256"_s).toString(),
             builtInBankSha256());
    QCOMPARE(journal.value(u"resultsFile"_s).toObject(),
             (QJsonObject{{u"name"_s, resultsFileName(surname)}, {u"written"_s, true}}));
    const QJsonArray answers = journal.value(u"answers"_s).toArray();
    QCOMPARE(answers.size(), 3);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QJsonObject answer = answers[i].toObject();
        QCOMPARE(answer.value(u"entry"_s).toInt(), first[i].entry);
        QCOMPARE(answer.value(u"chosen"_s).toString(), QString(first[i].chosen));
        QCOMPARE(answer.value(u"right"_s).toBool(), first[i].right);
        const int left = answer.value(u"secondsLeft"_s).toInt(-1);
        QVERIFY(left >= 0 && left <= 900);
    }
    QVERIFY(first[0].entry >= 0);

    // Second attempt, all wrong: a second journal, the results file replaced.
    {
        WindowSet windows;
        QuestionWindow &question = toQuestions(windows, surname, 3, 900);
        answerAll(question, 3, [](int) { return false; });
        SeenBox prompt;
        answerNextBox(prompt, QMessageBox::Yes);
        QTest::mouseClick(find<QPushButton>(&windows.results(), u"CommandOK"_s), Qt::LeftButton);
    }
    const QStringList afterSecond = journals();
    QCOMPARE(afterSecond.size(), 2);
    QVERIFY(afterSecond.contains(afterFirst.first()));
    // The first journal is left as it was.
    QCOMPARE(readAll(afterFirst.first()), firstBytes);
    const QString &second = afterSecond.at(afterSecond.indexOf(afterFirst.first()) == 0 ? 1 : 0);
    const QJsonObject secondJournal = QJsonDocument::fromJson(readAll(second)).object();
    const auto replaced = parseResultsFile(readAll(resultsFile));
    QVERIFY2(replaced.hasValue(), qPrintable(replaced.error()));
    QCOMPARE(replaced.value().score, 0);
    QCOMPARE(secondJournal.value(u"score"_s).toInt(), 0);
    QCOMPARE(secondJournal.value(u"grade"_s).toInt(), replaced.value().grade);
    QCOMPARE(QDir(m_home->resultsDirectory()).entryList(QDir::Files).size(), 1);
    QCOMPARE(journalFaults(afterSecond), QString());
}

void TestJournalWay::endByTheClock()
{
    WindowSet windows;
    QuestionWindow &question = toQuestions(windows, u"Сидоров"_s, 3, 3);
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    ok->click();
    const int firstEntry = shownEntry(&question);
    const int firstChosen = rightOption(&question);
    optionButton(&question, firstChosen)->setChecked(true);
    question.tick();
    ok->click(); // confirmed, right, with 2 s left
    const int secondEntry = shownEntry(&question);
    // Marked right, never confirmed: it does not count.
    optionButton(&question, rightOption(&question))->setChecked(true);
    question.tick();
    question.tick();
    question.tick();
    QVERIFY(!question.isVisible());
    ResultsWindow &results = windows.results();
    QVERIFY(results.isVisible());
    // The journal is handed over once the event loop is idle again, and
    // written on its own thread.
    QCoreApplication::processEvents();
    QVERIFY(windows.journal().flush());

    const QJsonObject journal = QJsonDocument::fromJson(readAll(windows.journal().path())).object();
    QCOMPARE(journal.value(u"status"_s).toString(), u"finished"_s);
    QCOMPARE(journal.value(u"endReason"_s).toString(), u"time-up"_s);
    QCOMPARE(QString::number(journal.value(u"score"_s).toInt()), results.scoreText());
    QCOMPARE(QString::number(journal.value(u"grade"_s).toInt()), results.gradeText());
    QCOMPARE(journal.value(u"score"_s).toInt(), 1);
    const QJsonArray answers = journal.value(u"answers"_s).toArray();
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers[0].toObject(), (QJsonObject{{u"entry"_s, firstEntry},
                                                 {u"chosen"_s, QString(QChar(u'A' + firstChosen))},
                                                 {u"right"_s, true},
                                                 {u"secondsLeft"_s, 2}}));
    QCOMPARE(answers[1].toObject(), (QJsonObject{{u"entry"_s, secondEntry},
                                                 {u"chosen"_s, QJsonValue::Null},
                                                 {u"right"_s, false},
                                                 {u"secondsLeft"_s, 0}}));
    QVERIFY(journal.value(u"resultsFile"_s).toObject().value(u"written"_s) == false);
    QCOMPARE(journalFaults({windows.journal().path()}), QString());
}

// The settings and the surname are read where they are used, each at its own
// moment: the clock's limit when the question window opens, the journal's
// count, limit and surname at the first press, the count again at every
// press, the surname again when the results file is written. Texts changed
// in the hidden boxes in between count from the next reading on.
void TestJournalWay::eachReadingTakesTheTextOfItsMoment()
{
    WindowSet windows;
    QuestionWindow &question = toQuestions(windows, u"Петров"_s, 3, 60);
    auto *countBox = find<QLineEdit>(&windows.settings(), u"txtКоличество"_s);
    auto *timeBox = find<QLineEdit>(&windows.settings(), u"txtВремя"_s);
    auto *surnameBox = find<QLineEdit>(&windows.identification(), u"txtФамилия"_s);
    timeBox->setText(u"120"_s);
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    ok->click();
    question.tick();
    QCOMPARE(find<QLabel>(&question, u"Label2"_s)->text(), u"01:00"_s);

    // One question now ends the test at the next press, graded against one.
    countBox->setText(u"1"_s);
    surnameBox->setText(u"Сидоров"_s);
    optionButton(&question, rightOption(&question))->setChecked(true);
    ok->click();
    QVERIFY(!question.isVisible());
    ResultsWindow &results = windows.results();
    QCOMPARE(results.scoreText(), u"1"_s);
    QCOMPARE(results.gradeText(), u"5"_s);

    surnameBox->setText(u"Кузнецов"_s);
    const Expected<QString> written = results.writeResults();
    QVERIFY2(written.hasValue(), qPrintable(written.error()));
    QCOMPARE(written.value(),
             QDir(m_home->resultsDirectory()).filePath(u"Тест ЗАНТ 2008 Кузнецов.txt"_s));
    QCOMPARE(readAll(written.value()), resultsFileContent(u"Кузнецов"_s, u"1"_s, u"5"_s));
    windows.journal().flush();

    const QJsonObject journal = QJsonDocument::fromJson(readAll(windows.journal().path())).object();
    QCOMPARE(journal.value(u"surname"_s).toString(), u"Петров"_s);
    const QJsonObject settings = journal.value(u"settings"_s).toObject();
    QCOMPARE(settings.value(u"questionCount"_s).toInt(), 3);
    QCOMPARE(settings.value(u"timeLimitSeconds"_s).toInt(), 120);
    QCOMPARE(journal.value(u"score"_s).toInt(), 1);
    QCOMPARE(journal.value(u"grade"_s).toInt(), 5);
    QCOMPARE(journal.value(u"resultsFile"_s).toObject().value(u"name"_s).toString(),
             u"Тест ЗАНТ 2008 Кузнецов.txt"_s);
}

void TestJournalWay::journalFolderThatCannotBeWritten_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("parent missing") << -1;
    QTest::newRow("a regular file in the folder's place") << int(Fault::FolderIsAFile);
    QTest::newRow("read-only mount") << int(Fault::ReadOnlyMount);
}

void TestJournalWay::journalFolderThatCannotBeWritten()
{
    QFETCH(int, fault);
    const QString folder =
        fault < 0 ? m_home->path() + u"/нет/Журнал"_s : m_home->path() + u"/журналы"_s;
    std::unique_ptr<FaultyFolder> faulty;
    if (fault >= 0) {
        faulty = std::make_unique<FaultyFolder>(folder);
        if (const QString refused = faulty->prepare(Fault(fault)); !refused.isEmpty())
            QSKIP(qPrintable(refused));
        QVERIFY(faulty->bringFaultIn());
    }
    useJournalFolder(folder);

    CapturedStandardError err;
    WindowSet windows;
    QuestionWindow &question = toQuestions(windows, u"Орлов"_s, 3, 900);
    answerAll(question, 3, [](int) { return true; });
    ResultsWindow &results = windows.results();
    QCOMPARE(results.scoreText(), u"3"_s);
    SeenBox prompt;
    answerNextBox(prompt, QMessageBox::Yes);
    QTest::mouseClick(find<QPushButton>(&results, u"CommandOK"_s), Qt::LeftButton);
    // The test ran to its end, the results file was written, and only the
    // exit prompt was seen: a journal problem shows no box of its own.
    QCOMPARE(prompt.text, u"Выйти из программы?"_s);
    QVERIFY(windows.hasEnded());
    const auto record =
        parseResultsFile(readAll(m_home->resultsDirectory() + u"/Тест ЗАНТ 2008 Орлов.txt"_s));
    QVERIFY2(record.hasValue(), qPrintable(record.error()));
    QCOMPARE(record.value().score, 3);

    const QString said = err.text();
    QVERIFY2(!windows.journal().problem().isEmpty(), qPrintable(said));
    QCOMPARE(said.count(u"Журнал попытки"_s), 1);
    QVERIFY(said.contains(windows.journal().problem()));
    QVERIFY(!QFileInfo(windows.journal().path()).isFile());
    if (faulty)
        QVERIFY(faulty->mend());
}

// The folder breaks after the start: the failed write of an answer is said
// and named like any other, and the next answer after the mend is written
// with all before it.
void TestJournalWay::answerThatCannotBeWrittenIsSaid()
{
    FaultyFolder faulty(journalFolder());
    QCOMPARE(faulty.prepare(Fault::FolderIsAFile), QString());
    CapturedStandardError err;
    WindowSet windows;
    QuestionWindow &question = toQuestions(windows, u"Лебедев"_s, 5, 900);
    auto *ok = find<QPushButton>(&question, u"CommandOK"_s);
    ok->click();
    QCOMPARE(windows.journal().problem(), QString());

    QVERIFY(faulty.bringFaultIn());
    optionButton(&question, 0)->setChecked(true);
    ok->click();
    windows.journal().flush();
    QVERIFY(windows.journal().problem().contains(u"Журнал попытки «%1» не записан"_s.arg(
        QDir::toNativeSeparators(windows.journal().path()))));
    QCOMPARE(err.text().count(u"Журнал попытки"_s), 1);

    QVERIFY(faulty.mend());
    optionButton(&question, 1)->setChecked(true);
    ok->click();
    windows.journal().flush();
    QCOMPARE(windows.journal().problem(), QString());
    const QJsonObject journal = QJsonDocument::fromJson(readAll(windows.journal().path())).object();
    QCOMPARE(journal.value(u"answers"_s).toArray().size(), 2);
    QCOMPARE(journalFaults({windows.journal().path()}), QString());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);
    TestJournalWay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journal_way.moc"
