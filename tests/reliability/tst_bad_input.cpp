// Hostile text in every box of the program, typed key by key or pasted:
// very long texts, control characters, mixed scripts, emoji, right-to-left
// text, numbers with many digits. Each gets a clear message or is handled;
// nothing crashes, and a surname of any kind gives a safe results file.

#include "admin/app_identity.h"
#include "admin/password_record.h"
#include "records/results_file.h"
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

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <functional>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

const QString kNotWhole = u"Количество вопросов должно быть целым числом от 0 до 111"_s;
const QString kTooMany = u"Количество вопросов не может быть больше 111"_s;
const QString kTime = u"Время на обдумывание должно быть числом секунд от 0 до 2147483647"_s;

QString controlCharacters()
{
    QString text;
    for (char16_t c = 1; c < 32; ++c)
        text += QChar(c);
    return text + QChar(0x7F);
}

struct Nasty
{
    const char *name;
    QString text;
    // Pasted from the clipboard in one go, else typed a character at a time.
    bool pasted;
    // The settings check's message for the text as the count and as the
    // time limit; empty where it is accepted.
    QString asCount;
    QString asTime;
};

const QList<Nasty> &nastyTexts()
{
    static const QList<Nasty> texts = {
        {"10,000 letters", QString(10000, u'Я'), true, kNotWhole, kTime},
        {"10,000 digits", QString(10000, u'1'), true, kNotWhole, kTime},
        {"10,000 digits, zeros first", QString(9998, u'0') + u"20", true, {}, {}},
        {"10,000 blanks", QString(10000, u' '), true, kNotWhole, kTime},
        {"control characters typed", controlCharacters(), false, kNotWhole, kTime},
        {"control characters pasted", u"Ив"_s + controlCharacters() + u"ов"_s, true, kNotWhole,
         kTime},
        {"mixed scripts", u"Ivanov Иванов Ἀλέξανδρος 李小龍"_s, false, kNotWhole, kTime},
        {"emoji", u"Смирнова 👩‍🏫🎓"_s, false, kNotWhole, kTime},
        {"right to left", u"כהן محمد \u202Etxt.exe"_s, false, kNotWhole, kTime},
        {"twenty digits", u"99999999999999999999"_s, false, kTooMany, kTime},
        {"one past 32 bits", u"2147483648"_s, false, kTooMany, kTime},
        {"32-bit edge and a half", u"2147483647,5"_s, false, kTooMany, kTime},
        {"largest time", u"2147483647"_s, false, kTooMany, {}},
        {"twenty digits, negative", u"-99999999999999999999"_s, false, kNotWhole, kTime},
        {"minus zero", u"-0"_s, false, {}, {}},
    };
    return texts;
}

void addTextColumns()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");
}

// Puts the text into the box the way a person would: one key per character
// (a surrogate pair is one key), or a paste of the clipboard.
void enter(QLineEdit *box, const QString &text, bool pasted)
{
    box->setFocus();
    box->selectAll();
    if (pasted) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        return;
    }
    if (box->hasSelectedText())
        QTest::keyClick(box, Qt::Key_Delete);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Presses, answering a message box if one comes; when none comes, the
// answerer runs at once and finds nothing, so it never meets a later box.
SeenBox pressAnswering(const std::function<void()> &press)
{
    SeenBox seen;
    answerNextBox(seen, QMessageBox::Ok);
    press();
    QCoreApplication::processEvents();
    return seen;
}

// Characters, with a surrogate pair as one.
qsizetype codePoints(const QString &text)
{
    return static_cast<qsizetype>(text.toUcs4().size());
}

} // namespace

class TestBadInput final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordBox_data();
    void passwordBox();
    void settingsBoxes_data();
    void settingsBoxes();
    void passwordChangeBoxes_data();
    void passwordChangeBoxes();
    void surnameBox_data();
    void surnameBox();

private:
    void toSettings(WindowSet &windows);

    std::unique_ptr<PrivateHome> m_home;
};

void TestBadInput::init()
{
    m_home = std::make_unique<PrivateHome>();
    m_home->writeInstallation(u"4321"_s, u"12345"_s, u"7777"_s);
}

void TestBadInput::cleanup()
{
    // Every journal the windows left is whole and of the schema.
    const QString faults = journalFaultsBelow(m_home->path());
    m_home.reset();
    QCOMPARE(faults, QString());
}

void TestBadInput::toSettings(WindowSet &windows)
{
    windows.start();
    auto *entry = find<QLineEdit>(&windows.password(), control::kPasswordEntry);
    type(entry, u"4321"_s);
    QTest::keyClick(entry, Qt::Key_Return);
    QVERIFY(windows.settings().isVisible());
}

void TestBadInput::passwordBox_data()
{
    addTextColumns();
    for (const Nasty &nasty : nastyTexts())
        QTest::newRow(nasty.name) << nasty.text << nasty.pasted;
}

void TestBadInput::passwordBox()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);

    WindowSet windows;
    windows.start();
    auto *entry = find<QLineEdit>(&windows.password(), control::kPasswordEntry);
    enter(entry, text, pasted);
    QVERIFY(entry->text().size() <= 10);

    const QString typed = entry->text();
    const bool nothingTaken = typed.isEmpty();
    const SeenBox box = pressAnswering([&] { QTest::keyClick(entry, Qt::Key_Return); });
    // A refused entry stays in its box while the window shows it, so that
    // OK refuses it again; once the window is left, the box is empty.
    QCOMPARE(entry->text(), windows.password().isVisible() ? typed : QString());
    if (nothingTaken) {
        // Nothing was taken: the examinee's way.
        QVERIFY(!box.seen);
        QVERIFY(windows.identification().isVisible());
        return;
    }
    QVERIFY(box.seen);
    QCOMPARE(box.text, u"Неверный пароль!"_s);
    QVERIFY(windows.password().isVisible());
    QVERIFY(!windows.settingsExists());
}

void TestBadInput::settingsBoxes_data()
{
    addTextColumns();
    QTest::addColumn<bool>("asCount");
    QTest::addColumn<QString>("message");
    for (const Nasty &nasty : nastyTexts()) {
        QTest::addRow("count, %s", nasty.name)
            << nasty.text << nasty.pasted << true << nasty.asCount;
        QTest::addRow("time, %s", nasty.name)
            << nasty.text << nasty.pasted << false << nasty.asTime;
    }
}

void TestBadInput::settingsBoxes()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(bool, asCount);
    QFETCH(QString, message);

    WindowSet windows;
    toSettings(windows);
    SettingsWindow &settings = windows.settings();
    // The other box keeps its default.
    auto *box = find<QLineEdit>(&settings, asCount ? u"txtКоличество"_s : u"txtВремя"_s);
    enter(box, text, pasted);

    const SeenBox seen = pressAnswering([&] {
        QTest::mouseClick(find<QPushButton>(&settings, control::kSettingsOk), Qt::LeftButton);
    });
    if (message.isEmpty()) {
        QVERIFY(!seen.seen);
        QVERIFY(windows.identification().isVisible());
        return;
    }
    QVERIFY(seen.seen);
    QCOMPARE(seen.text, message);
    QVERIFY(settings.isVisible());
    QVERIFY(!windows.identification().isVisible());
}

void TestBadInput::passwordChangeBoxes_data()
{
    addTextColumns();
    for (const Nasty &nasty : nastyTexts())
        QTest::newRow(nasty.name) << nasty.text << nasty.pasted;
}

void TestBadInput::passwordChangeBoxes()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);

    // First as the new password with the right code, then as the code.
    for (const bool asCode : {false, true}) {
        WindowSet windows;
        toSettings(windows);
        SettingsWindow &settings = windows.settings();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(settings.focusWidget(), Qt::Key_Tab);
        QTest::keyClick(settings.focusWidget(), Qt::Key_Space);

        auto *newPassword = find<QLineEdit>(&windows.newPassword(), control::kNewPasswordEntry);
        enter(newPassword, asCode ? u"новый1"_s : text, asCode ? false : pasted);
        const QString taken = newPassword->text();
        QTest::keyClick(newPassword, Qt::Key_Return);
        // The new password's box is emptied by its own OK.
        QCOMPARE(newPassword->text(), QString());
        auto *code = find<QLineEdit>(&windows.confirmation(), control::kConfirmationEntry);
        enter(code, asCode ? text : u"12345"_s, asCode ? pasted : false);
        QVERIFY(taken.size() <= 10 && code->text().size() <= 10);

        const SeenBox box = pressAnswering([&] { QTest::keyClick(code, Qt::Key_Return); });
        QVERIFY2(!box.seen, qPrintable(box.text));
        // The code's box is emptied once the confirmation's OK has used it.
        QCOMPARE(code->text(), QString());
        QVERIFY(windows.identification().isVisible());

        QFile file(m_home->passwordFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray line = file.readAll();
        QVERIFY(line.endsWith("\r\n"));
        const QByteArray record = line.chopped(2);
        QVERIFY(isPasswordRecord(record));
        if (asCode) {
            // None of the texts is the code: the fallback goes in.
            QVERIFY(verifyPasswordRecord(record, "7777"));
        } else {
            // The new password is what the box took, whatever it was.
            QVERIFY(verifyPasswordRecord(record, taken.toUtf8()));
        }
    }
}

void TestBadInput::surnameBox_data()
{
    addTextColumns();
    for (const Nasty &nasty : nastyTexts())
        QTest::newRow(nasty.name) << nasty.text << nasty.pasted;
}

void TestBadInput::surnameBox()
{
    QFETCH(QString, text);
    QFETCH(bool, pasted);

    WindowSet windows;
    windows.start();
    QTest::keyClick(find<QLineEdit>(&windows.password(), control::kPasswordEntry), Qt::Key_Return);
    auto *surname = find<QLineEdit>(&windows.identification(), control::kSurnameEntry);
    enter(surname, text, pasted);
    const QString taken = surname->text();

    const SeenBox refusal = pressAnswering([&] { QTest::keyClick(surname, Qt::Key_Return); });
    if (taken.isEmpty()) {
        QCOMPARE(refusal.text, u"Введите фамилию!"_s);
        QVERIFY(windows.identification().isVisible());
        return;
    }
    QVERIFY(!refusal.seen);

    auto *ok = find<QPushButton>(&windows.question(), control::kQuestionOk);
    for (int n = 0; n <= 20; ++n)
        ok->click();
    ResultsWindow &results = windows.results();
    SeenBox prompt;
    answerNextBox(prompt, QMessageBox::Yes);
    QTest::mouseClick(find<QPushButton>(&results, control::kResultsOk), Qt::LeftButton);
    QVERIFY2(prompt.text == u"Выйти из программы?"_s, qPrintable(prompt.text));
    QVERIFY(windows.hasEnded());

    // One file, named safely, right in the results folder.
    const QStringList files =
        QDir(m_home->resultsDirectory()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1);
    const QString &name = files.first();
    QVERIFY(name.startsWith(u"Тест ЗАНТ 2008 "_s));
    QVERIFY(name.endsWith(u".txt"_s));
    QVERIFY(name.toUtf8().size() <= 255);
    for (const QChar c : name)
        QVERIFY2(c.unicode() >= 32 && c != QChar(0x7F) && c != u'/' && c != u'\\',
                 qPrintable(name));

    // Its first line keeps the surname, one character for each typed.
    QFile file(QDir(m_home->resultsDirectory()).filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto parsed = parseResultsFile(file.readAll());
    QVERIFY2(parsed.hasValue(), qPrintable(parsed.error()));
    const ResultsRecord &record = parsed.value();
    QCOMPARE(record.surname.size(), codePoints(taken));
    QCOMPARE(QString::number(record.score), find<QLineEdit>(&results, control::kScoreBox)->text());
}

ZANT_WINDOW_TEST_MAIN(TestBadInput)

#include "tst_bad_input.moc"
