// A teacher's bank file named by the installation, seen through the real
// windows: the settings follow its size, a test asks only its entries and
// the journal names it; a bank file changed after set-up starts no test on
// any bank, while the administrator's way stays open.

#include "admin/installation.h"
#include "bank/test_bank.h"
#include "records/results_file.h"
#include "tests/support/journal_check.h"
#include "ui/identification_window.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"
#include "window_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRadioButton>
#include <QTextEdit>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

const QString kBankName = u"Право 2024.tsv"_s;

// Five entries; the right answer is never in the same place twice running.
const QList<BankEntry> kEntries = {
    {u"Сколько лет действует патент на изобретение?"_s, u"20"_s, u"10"_s, u"5"_s, u"25"_s, u"20"_s},
    {u"Кто выдаёт патент в России?"_s, u"суд"_s, u"Роспатент"_s, u"нотариус"_s, u"министерство"_s,
     u"Роспатент"_s},
    {u"Что охраняет промышленный образец?"_s, u"способ"_s, u"вещество"_s, u"внешний вид изделия"_s,
     u"штамм"_s, u"внешний вид изделия"_s},
    {u"Что не является объектом патентного права?"_s, u"изобретение"_s, u"полезная модель"_s,
     u"промышленный образец"_s, u"товарный знак"_s, u"товарный знак"_s},
    {u"Какой срок у патента на полезную модель?"_s, u"10 лет"_s, u"3 года"_s, u"15 лет"_s,
     u"50 лет"_s, u"10 лет"_s},
};

QByteArray bankBytes()
{
    QByteArray text;
    for (const BankEntry &e : kEntries)
        text += QStringList{e.question, e.optionA, e.optionB, e.optionC, e.optionD, e.answer}
                    .join(u'\t')
                    .toUtf8() +
                '\n';
    return text;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bank file's entry the window shows, and its right option; -1 for one
// that is not in the bank file.
std::pair<int, int> shownEntry(QWidget *question)
{
    const QString text = find<QTextEdit>(question, control::kQuestionText)->toPlainText();
    QStringList options;
    for (const QString &name : control::kOptionTexts)
        options << find<QTextEdit>(question, name)->toPlainText();
    for (qsizetype i = 0; i < kEntries.size(); ++i) {
        const BankEntry &e = kEntries.at(i);
        if (e.question == text &&
            options == QStringList{e.optionA, e.optionB, e.optionC, e.optionD})
            return {static_cast<int>(i), static_cast<int>(options.indexOf(e.answer))};
    }
    return {-1, -1};
}

} // namespace

class TestBankFileWay final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsFollowTheBankAndTheTestAsksOnlyIt();
    void spoiledBankStartsNoTest_data();
    void spoiledBankStartsNoTest();

private:
    QString configFolder() const { return m_home->path() + u"/config/zant-test"_s; }
    QString bankPath() const { return configFolder() + u'/' + kBankName; }
    QString journalFolder() const { return m_home->resultsDirectory() + u"/Журнал"_s; }
    // Types into a settings box over what it holds.
    static void retype(QLineEdit *entry, const QString &text);

    std::unique_ptr<PrivateHome> m_home;
    QString m_sha256;
};

void TestBankFileWay::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
    // As zant-test-setup --bank leaves it: the file next to the installation
    // file, pinned there by name and SHA-256.
    const QByteArray bytes = bankBytes();
    QFile file(bankPath());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    m_sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString ini = configFolder() + u"/installation.ini"_s;
    Installation values = loadInstallationFrom(ini);
    values.bankFileName = kBankName;
    values.bankSha256 = m_sha256;
    const Expected<> saved =
        saveInstallation(values, ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
}

void TestBankFileWay::cleanup()
{
    m_home.reset();
}

void TestBankFileWay::retype(QLineEdit *entry, const QString &text)
{
    entry->selectAll();
    type(entry, text);
}

void TestBankFileWay::settingsFollowTheBankAndTheTestAsksOnlyIt()
{
    WindowSet windows;
    windows.start();
    logInAsAdministrator(windows);
    SettingsWindow &settings = windows.settings();
    QVERIFY(settings.isVisible());
    auto *count = find<QLineEdit>(&settings, control::kCountEntry);
    // Twenty is more than five entries carry: the most they do.
    QCOMPARE(count->text(), u"4"_s);
    auto *ok = find<QPushButton>(&settings, control::kSettingsOk);

    retype(count, u"5"_s);
    SeenBox refused;
    answerNextBox(refused, QMessageBox::NoButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(refused.seen);
    QCOMPARE(refused.text, u"Количество вопросов не может быть больше 4"_s);
    QVERIFY(settings.isVisible());

    retype(count, u"4"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(windows.identification().isVisible());
    auto *surname = find<QLineEdit>(&windows.identification(), control::kSurnameEntry);
    type(surname, u"Кузнецова"_s);
    QTest::keyClick(surname, Qt::Key_Return);

    // Four questions, all from the bank file, none twice; the second is
    // answered wrong.
    QuestionWindow &question = windows.question();
    auto *press = find<QPushButton>(&question, control::kQuestionOk);
    QList<int> asked;
    for (int n = 1; n <= 4; ++n) {
        QTest::keyClick(press, Qt::Key_Space);
        const auto [entry, right] = shownEntry(&question);
        QVERIFY2(entry >= 0, "a question that is not in the bank file");
        QVERIFY(!asked.contains(entry));
        asked << entry;
        const int marked = n == 2 ? (right + 1) % 4 : right;
        find<QRadioButton>(&question, control::kOptionButtons[marked])->setChecked(true);
    }
    QTest::keyClick(press, Qt::Key_Space);
    QVERIFY(windows.results().isVisible());

    SeenBox prompt;
    answerNextBox(prompt, QMessageBox::Yes);
    QTest::mouseClick(find<QPushButton>(&windows.results(), control::kResultsOk), Qt::LeftButton);
    QVERIFY(windows.hasEnded());

    const auto results = parseResultsFile(
        readAll(m_home->resultsDirectory() + u'/' + resultsFileName(u"Кузнецова"_s)));
    QVERIFY2(results.hasValue(), qPrintable(results.error()));
    QCOMPARE(results.value().score, 3);

    const QStringList names = QDir(journalFolder()).entryList(QDir::Files);
    QCOMPARE(names.size(), 1);
    const QString path = journalFolder() + u'/' + names.first();
    QCOMPARE(journalFaults({path}), QString());
    const QJsonObject journal = QJsonDocument::fromJson(readAll(path)).object();
    QCOMPARE(journal.value(u"bank"_s).toObject(),
             (QJsonObject{{u"name"_s, kBankName}, {u"sha256"_s, m_sha256}, {u"entries"_s, 5}}));
    const QJsonArray answers = journal.value(u"answers"_s).toArray();
    QCOMPARE(answers.size(), 4);
    for (qsizetype i = 0; i < answers.size(); ++i)
        QCOMPARE(answers[i].toObject().value(u"entry"_s).toInt(), asked[i]);
    QCOMPARE(journal.value(u"score"_s).toInt(), 3);
}

void TestBankFileWay::spoiledBankStartsNoTest_data()
{
    QTest::addColumn<QString>("spoil");
    // What the message says after the colon.
    QTest::addColumn<QString>("reason");

    QTest::newRow("one byte changed") << u"byte"_s << u"SHA-256 другой"_s;
    QTest::newRow("removed") << u"remove"_s << u"нет"_s;
    QTest::newRow("a link to a copy") << u"link"_s << u"символьная ссылка"_s;
    QTest::newRow("a named pipe") << u"fifo"_s << u"именованный канал, а не файл"_s;
    QTest::newRow("pinned with its fault") << u"fault"_s << u"строке 2"_s;
}

void TestBankFileWay::spoiledBankStartsNoTest()
{
    QFETCH(QString, spoil);
    QFETCH(QString, reason);

    const QString bank = bankPath();
    const QString copy = m_home->path() + u"/copy.tsv"_s;
    QVERIFY(QFile::copy(bank, copy));
    if (spoil == u"byte"_s) {
        QByteArray bytes = readAll(bank);
        bytes[bytes.indexOf("20")] = '3';
        QFile file(bank);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    } else if (spoil == u"remove"_s) {
        QVERIFY(QFile::remove(bank));
    } else if (spoil == u"link"_s) {
        QVERIFY(QFile::remove(bank));
        QVERIFY(QFile::link(copy, bank));
    } else if (spoil == u"fifo"_s) {
        QVERIFY(QFile::remove(bank));
        QCOMPARE(::mkfifo(QFile::encodeName(bank).constData(), 0600), 0);
    } else if (spoil == u"fault"_s) {
        // A faulty file pinned by its own digest, as a hand-edited
        // installation file could pin it: it is still not read.
        QByteArray bytes = readAll(bank);
        bytes.replace("\tРоспатент\n", "\tпатентовед\n");
        QFile file(bank);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const QString ini = configFolder() + u"/installation.ini"_s;
        Installation values = loadInstallationFrom(ini);
        values.bankSha256 = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QVERIFY(saveInstallation(values, ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // QSettings keeps a file it has read in this process for as long as
        // its size and its time of change, to the millisecond, stay the
        // same: the new digest has the old one's length, and the rewrite
        // can fall in the same millisecond as the read above (22 of 200
        // such rewrites were read stale in a trial). A time of change of
        // its own makes the program read the file anew.
        QFile written(ini);
        QVERIFY(written.open(QIODevice::ReadWrite));
        QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                    QFileDevice::FileModificationTime));
    }
    const QString expected = u"Банк вопросов «%1» изменён или повреждён: "_s.arg(kBankName);

    WindowSet windows;
    windows.start();
    // Said at once, over the password window.
    SeenBox atStart;
    answerNextBox(atStart, QMessageBox::NoButton);
    QCoreApplication::processEvents();
    QVERIFY(atStart.seen);
    QVERIFY2(atStart.text.startsWith(expected), qPrintable(atStart.text));
    QVERIFY2(atStart.text.contains(reason), qPrintable(atStart.text));
    QVERIFY2(atStart.text.endsWith(u"; обратитесь к преподавателю"_s), qPrintable(atStart.text));

    // The examinee's way stops before the questions, on every try.
    QTest::keyClick(find<QLineEdit>(&windows.password(), control::kPasswordEntry), Qt::Key_Return);
    IdentificationWindow &identification = windows.identification();
    QVERIFY(identification.isVisible());
    auto *surname = find<QLineEdit>(&identification, control::kSurnameEntry);
    type(surname, u"Орлов"_s);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SeenBox refused;
        answerNextBox(refused, QMessageBox::NoButton);
        QTest::keyClick(surname, Qt::Key_Return);
        QVERIFY(refused.seen);
        QCOMPARE(refused.text, atStart.text);
        QVERIFY(identification.isVisible());
    }
    QVERIFY(!QFileInfo::exists(journalFolder()));
    QCOMPARE(QDir(m_home->resultsDirectory()).entryList(QDir::Files), QStringList());
    // The copy the link led to is left as it was.
    QCOMPARE(readAll(copy), bankBytes());

    // The administrator's way is open, to mend the installation.
    WindowSet again;
    again.start();
    SeenBox second;
    answerNextBox(second, QMessageBox::NoButton);
    QCoreApplication::processEvents();
    QVERIFY(second.seen);
    logInAsAdministrator(again);
    QVERIFY(again.settings().isVisible());
}

ZANT_WINDOW_TEST_MAIN(TestBankFileWay)
#include "tst_bank_file_way.moc"
