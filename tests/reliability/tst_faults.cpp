// Faults of the file system and of the installation, and what the program
// does about them: the writers say why and leave the earlier file alone; the
// windows show the reason, stay, and work again once the fault is mended.

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_change.h"
#include "admin/password_record.h"
#include "base/text.h"
#include "records/results_file.h"
#include "sitting/journal_keeper.h"
#include "tests/support/faulty_folder.h"
#include "tests/support/journal_check.h"
#include "tests/ui/window_fixture.h"
#include "ui/confirmation_window.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/new_password_window.h"
#include "ui/password_window.h"
#include "ui/question_window.h"
#include "ui/results_window.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

Q_DECLARE_METATYPE(zant::test::Fault)

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The programs' own Russian words for the error (tst_save_file checks them
// against the system's errors).
QString systemReason(int error)
{
    return zant::systemErrorText(error);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The reason a row expects: %1 is the folder, %2 the file; an empty one
// stands for the programs' words for the system's error.
QString expectedReason(QString reason, int error, const QString &folder, const QString &file)
{
    if (reason.isEmpty())
        return systemReason(error);
    return reason.replace(u"%1"_s, shown(folder)).replace(u"%2"_s, shown(file));
}

} // namespace

class TestFaults final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writersSayWhyAndKeepTheEarlierFile_data();
    void writersSayWhyAndKeepTheEarlierFile();
    void resultsWindowSaysWhyAndWritesOnceMended_data();
    void resultsWindowSaysWhyAndWritesOnceMended();
    void passwordChangeWithoutItsFolderStaysUntilMended();
    void passwordChangeWithoutAFallbackRecordGoesOn();
    void damagedInstallationKeepsTheAdministratorOut_data();
    void damagedInstallationKeepsTheAdministratorOut();

private:
    ResultsWindow &examineeToResults(WindowSet &windows, const QString &surname);
    QLineEdit *toConfirmation(WindowSet &windows);

    std::unique_ptr<PrivateHome> m_home;
    std::unique_ptr<FaultyFolder> m_folder;
    QByteArray m_fallbackA;
    QByteArray m_fallbackB;
};

void TestFaults::initTestCase()
{
    m_fallbackA = makePasswordRecord("86420", kMinimumCost).value_or(QByteArray());
    m_fallbackB = makePasswordRecord("86421", kMinimumCost).value_or(QByteArray());
    QVERIFY(isPasswordRecord(m_fallbackA) && isPasswordRecord(m_fallbackB));
}

void TestFaults::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
}

void TestFaults::cleanup()
{
    // Unmounts before the home that holds the mount points goes.
    m_folder.reset();
    // Every journal the windows left is whole and of the schema.
    const QString faults = journalFaultsBelow(m_home->path());
    m_home.reset();
    QCOMPARE(faults, QString());
}

ResultsWindow &TestFaults::examineeToResults(WindowSet &windows, const QString &surname)
{
    windows.start();
    auto *ok = find<QPushButton>(&startTest(windows, surname), control::kQuestionOk);
    // The default twenty questions, each left at the option the window chose.
    for (int n = 0; n <= 20; ++n)
        ok->click();
    return windows.results();
}

void TestFaults::writersSayWhyAndKeepTheEarlierFile_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("resultsFile");
    QTest::addColumn<bool>("earlierFile");
    // The reason at the end of the message; see expectedReason().
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("error");

    for (const bool results : {true, false}) {
        const char *writer = results ? "results file" : "password file";
        QTest::addRow("%s, folder missing", writer)
            << Fault::MissingFolder << results << true << u"папки «%1» нет"_s << 0;
        QTest::addRow("%s, a regular file in the folder's place", writer)
            << Fault::FolderIsAFile << results << true << u"«%1» — не папка"_s << 0;
        QTest::addRow("%s, read-only mount over an earlier file", writer)
            << Fault::ReadOnlyMount << results << true
            << u"Существующий файл «%2» защищён от записи"_s << 0;
        QTest::addRow("%s, read-only mount, no earlier file", writer)
            << Fault::ReadOnlyMount << results << false << QString() << EROFS;
        QTest::addRow("%s, full disk", writer)
            << Fault::FullDisk << results << true << u"на диске нет места"_s << 0;
    }
}

void TestFaults::writersSayWhyAndKeepTheEarlierFile()
{
    QFETCH(Fault, fault);
    QFETCH(bool, resultsFile);
    QFETCH(bool, earlierFile);
    QFETCH(QString, reason);
    QFETCH(int, error);

    const QString folder = m_home->path() + u"/faulty"_s;
    m_folder = std::make_unique<FaultyFolder>(folder);
    if (const QString refused = m_folder->prepare(fault); !refused.isEmpty())
        QSKIP(qPrintable(refused));

    const QString surname = u"Иванов"_s;
    const QString target =
        resultsFile ? QDir(folder).filePath(resultsFileName(surname)) : folder + u"/Топ.txt"_s;
    // Two different contents: the earlier file and the one that fails.
    const auto write = [&](bool earlier) {
        if (resultsFile) {
            const Expected<QString> outcome =
                writeResultsFile(folder, surname, earlier ? u"5"_s : u"7"_s, u"2"_s);
            return std::pair(outcome.hasValue(), outcome.error());
        }
        Installation installation;
        installation.passwordFilePath = target;
        installation.fallbackRecord = earlier ? m_fallbackA : m_fallbackB;
        const Expected<> change = passwordChange(u"новый"_s, u"1"_s, installation);
        return std::pair(change.hasValue(), change.error());
    };

    QByteArray earlier;
    if (earlierFile) {
        const auto [written, why] = write(true);
        QVERIFY2(written, qPrintable(why));
        earlier = readAll(target);
        QVERIFY(!earlier.isEmpty());
    }

    QVERIFY(m_folder->bringFaultIn());
    const auto [written, message] = write(false);
    QVERIFY(!written);
    const QString why = expectedReason(reason, error, folder, target);
    const QString expected =
        resultsFile ? u"Не удалось записать файл результатов «%1»: %2."_s.arg(shown(target), why)
                    : u"Не удалось записать файл пароля %1: %2"_s.arg(shown(target), why);
    QCOMPARE(message, expected);

    // Where the folder is still there, the earlier file (or none) is as it
    // was, and nothing was left beside it.
    if (fault == Fault::ReadOnlyMount || fault == Fault::FullDisk) {
        QCOMPARE(readAll(target), earlier);
        QCOMPARE(QFileInfo::exists(target), earlierFile);
        QCOMPARE(m_folder->othersThan({QFileInfo(target).fileName()}), QStringList());
    } else {
        QVERIFY(!QFileInfo(target).isFile());
    }

    QVERIFY(m_folder->mend());
    const auto [mendedWritten, mendedError] = write(false);
    QVERIFY2(mendedWritten, qPrintable(mendedError));
    QVERIFY(!readAll(target).isEmpty());
    QVERIFY(readAll(target) != earlier);
}

void TestFaults::resultsWindowSaysWhyAndWritesOnceMended_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("error");

    // A missing folder is tried through the window in tst_navigation.
    QTest::newRow("a regular file in the folder's place")
        << Fault::FolderIsAFile << u"«%1» — не папка"_s << 0;
    QTest::newRow("read-only mount") << Fault::ReadOnlyMount << QString() << EROFS;
    QTest::newRow("full disk") << Fault::FullDisk << u"на диске нет места"_s << 0;
}

void TestFaults::resultsWindowSaysWhyAndWritesOnceMended()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    QFETCH(int, error);

    const QString folder = m_home->resultsDirectory();
    m_folder = std::make_unique<FaultyFolder>(folder);
    if (const QString refused = m_folder->prepare(fault); !refused.isEmpty())
        QSKIP(qPrintable(refused));

    WindowSet windows;
    ResultsWindow &results = examineeToResults(windows, u"Кузнецова"_s);
    // The journal's write of the test's end runs on its own thread: a file
    // open for writing would keep the folder from becoming read-only.
    QVERIFY(windows.journal().flush());
    QVERIFY(m_folder->bringFaultIn());
    const QString file = QDir(folder).filePath(u"Тест ЗАНТ 2008 Кузнецова.txt"_s);

    // Twice: the message comes again as long as the fault is there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SeenBox failure;
        answerNextBox(failure, QMessageBox::Ok);
        QTest::mouseClick(find<QPushButton>(&results, control::kResultsOk), Qt::LeftButton);
        QVERIFY(failure.seen);
        const QString why = expectedReason(reason, error, folder, file);
        // The journal lies in the same broken folder; the same box names it.
        QCOMPARE(failure.text,
                 u"Не удалось записать файл результатов «%1»: %2."_s.arg(shown(file), why) +
                     u"\n"_s + windows.journal().problem());
        QVERIFY(failure.text.contains(
            u"Журнал попытки «%1» не записан"_s.arg(shown(windows.journal().path()))));
        QCOMPARE(failure.title, u"Тест ЗАНТ 2008"_s);
        QCOMPARE(failure.buttons.size(), 1);
        QVERIFY(results.isVisible());
        QVERIFY(!windows.hasEnded());
        QVERIFY(!QFileInfo(file).exists());
    }

    QVERIFY(m_folder->mend());
    SeenBox prompt;
    answerNextBox(prompt, QMessageBox::Yes);
    QTest::mouseClick(find<QPushButton>(&results, control::kResultsOk), Qt::LeftButton);
    QCOMPARE(prompt.text, u"Выйти из программы?"_s);
    QVERIFY(windows.hasEnded());
    // The result on screen is the one in the file.
    const auto parsed = parseResultsFile(readAll(file));
    QVERIFY2(parsed.hasValue(), qPrintable(parsed.error()));
    const ResultsRecord &record = parsed.value();
    QCOMPARE(record.surname, u"Кузнецова"_s);
    QCOMPARE(QString::number(record.score), find<QLineEdit>(&results, control::kScoreBox)->text());
    QCOMPARE(QString::number(record.grade), find<QLineEdit>(&results, control::kGradeBox)->text());
    QCOMPARE(m_folder->othersThan({QFileInfo(file).fileName(), kJournalFolderName.toString()}),
             QStringList());
    // Once mended, the journal is whole again and says the file was written.
    QCOMPARE(windows.journal().problem(), QString());
    const QJsonObject journal = QJsonDocument::fromJson(readAll(windows.journal().path())).object();
    QCOMPARE(journal.value(u"resultsFile"_s).toObject().value(u"written"_s).toBool(), true);
    QCOMPARE(journal.value(u"score"_s).toInt(), record.score);
}

// The administrator's way up to a typed code in the confirmation window.
QLineEdit *TestFaults::toConfirmation(WindowSet &windows)
{
    windows.start();
    logInAsAdministrator(windows);
    SettingsWindow &settings = windows.settings();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(settings.focusWidget(), Qt::Key_Tab);
    QTest::keyClick(settings.focusWidget(), Qt::Key_Space);
    auto *newPassword = find<QLineEdit>(&windows.newPassword(), control::kNewPasswordEntry);
    type(newPassword, u"новый1"_s);
    QTest::keyClick(newPassword, Qt::Key_Return);
    auto *code = find<QLineEdit>(&windows.confirmation(), control::kConfirmationEntry);
    type(code, u"12345"_s);
    return code;
}

void TestFaults::passwordChangeWithoutItsFolderStaysUntilMended()
{
    const QString folder = QFileInfo(m_home->passwordFile()).absolutePath();
    QVERIFY(QDir(folder).removeRecursively());

    WindowSet windows;
    QLineEdit *code = toConfirmation(windows);

    // Twice: the message comes again as long as the folder is missing, and
    // the window stays. The code's box is emptied at every press (a secret
    // is not left in it), so the code is typed again; the new password is
    // kept for the retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            type(code, u"12345"_s);
        SeenBox failure;
        answerNextBox(failure, QMessageBox::Ok);
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(failure.seen);
        QCOMPARE(failure.text, u"Не удалось записать файл пароля %1: папки «%2» нет"_s.arg(
                                   shown(m_home->passwordFile()), shown(folder)));
        QVERIFY(windows.confirmation().isVisible());
        QVERIFY(!windows.identification().isVisible());
        QCOMPARE(code->text(), QString());
        // The folder is not made behind the administrator's back.
        QVERIFY(!QFileInfo::exists(folder));
    }

    QVERIFY(QDir().mkpath(folder));
    type(code, u"12345"_s);
    SeenBox none;
    answerNextBox(none, QMessageBox::Ok);
    QTest::keyClick(code, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY2(!none.seen, qPrintable(none.text));
    QVERIFY(!windows.confirmation().isVisible());
    QVERIFY(windows.identification().isVisible());
    const QByteArray line = readAll(m_home->passwordFile());
    QVERIFY(line.endsWith("\r\n"));
    QVERIFY(verifyPasswordRecord(line.chopped(2), QByteArrayView(u"новый1"_s.toUtf8())));
}

// Without a fallback record no change can succeed in this run: the message
// is shown, and the way goes on rather than holding the administrator in
// a window that cannot be left.
void TestFaults::passwordChangeWithoutAFallbackRecordGoesOn()
{
    const QString config = m_home->path() + u"/config/zant-test/installation.ini"_s;
    QByteArray content = readAll(config);
    const qsizetype key = content.indexOf("FallbackPassword=");
    QVERIFY(key >= 0);
    content.remove(key, content.indexOf('\n', key) + 1 - key);
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();

    WindowSet windows;
    QLineEdit *code = toConfirmation(windows);
    SeenBox failure;
    answerNextBox(failure, QMessageBox::Ok);
    QTest::keyClick(code, Qt::Key_Return);
    QVERIFY(failure.seen);
    QVERIFY2(failure.text.contains(u"нет исправной записи FallbackPassword"_s),
             qPrintable(failure.text));
    QVERIFY(!windows.confirmation().isVisible());
    QVERIFY(windows.identification().isVisible());
    QVERIFY(!QFileInfo::exists(m_home->passwordFile()));
}

void TestFaults::damagedInstallationKeepsTheAdministratorOut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("folder");

    // A good file, to cut and to spoil.
    QTemporaryDir scratch;
    Installation values;
    values.adminRecord = makePasswordRecord("4321", kMinimumCost).value_or(QByteArray());
    values.fallbackRecord = m_fallbackA;
    const QString goodPath = scratch.filePath(u"installation.ini"_s);
    QVERIFY(saveInstallation(values, goodPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QByteArray good = readAll(goodPath);
    QVERIFY(good.contains("AdminPassword=\"$argon2id$"));
    const qsizetype record = good.indexOf("$argon2id$");

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("truncated in the administrator's record") << good.left(record + 40) << false;
    QByteArray malformed = good;
    malformed[record + 60] = '!';
    QTest::newRow("malformed record") << malformed << false;
    QTest::newRow("a folder in the file's place") << QByteArray() << true;
}

void TestFaults::damagedInstallationKeepsTheAdministratorOut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);

    const QString path = m_home->path() + u"/config/zant-test/installation.ini"_s;
    QVERIFY(QFile::remove(path));
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    WindowSet windows;
    windows.start();
    auto *entry = find<QLineEdit>(&windows.password(), control::kPasswordEntry);
    type(entry, u"4321"_s);
    SeenBox box;
    answerNextBox(box, QMessageBox::Ok);
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(box.seen);
    QCOMPARE(box.text, u"Неверный пароль!"_s);
    QVERIFY(windows.password().isVisible());
    QVERIFY(!windows.settingsExists());

    entry->clear();
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(windows.identification().isVisible());
    QVERIFY(!windows.password().isVisible());
}

ZANT_WINDOW_TEST_MAIN(TestFaults)

#include "tst_faults.moc"
