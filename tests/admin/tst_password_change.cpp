#include "admin/installation.h"
#include "admin/password_change.h"
#include "admin/password_record.h"
#include "tests/support/file_mode.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/record_cost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace zant;

class TestPasswordChange final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storesNewPasswordOnlyForTheCode_data();
    void storesNewPasswordOnlyForTheCode();
    void replacesAnExistingFileWholly();
    void failedWriteKeepsTheEarlierLine();
    void takenNameIsLeftAlone_data();
    void takenNameIsLeftAlone();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void withoutFallbackNothingIsWrittenWhateverTheCode_data();
    void withoutFallbackNothingIsWrittenWhateverTheCode();

private:
    Installation installation(const QByteArray &confirmationRecord) const;
    static QByteArray contents(const QString &path);

    QTemporaryDir m_root;
    QString m_passwordFile;
    QByteArray m_code12345;
    QByteArray m_code0;
    QByteArray m_fallback;
};

namespace {
const QString kNewPassword = QStringLiteral("Новый-7");
const QByteArray kFallbackDigits = "4321";
} // namespace

void TestPasswordChange::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_code12345 = makePasswordRecord("12345", kMinimumCost).value_or(QByteArray());
    m_code0 = makePasswordRecord("0", kMinimumCost).value_or(QByteArray());
    m_fallback = makePasswordRecord(kFallbackDigits, kMinimumCost).value_or(QByteArray());
    QVERIFY(isPasswordRecord(m_code12345));
    QVERIFY(isPasswordRecord(m_code0));
    QVERIFY(isPasswordRecord(m_fallback));
}

void TestPasswordChange::init()
{
    // A fresh folder and no file for every case.
    static int run = 0;
    const QString folder = m_root.filePath(QString::number(++run));
    QVERIFY(QDir().mkpath(folder));
    m_passwordFile = folder + u"/Топ.txt"_s;
}

Installation TestPasswordChange::installation(const QByteArray &confirmationRecord) const
{
    Installation values;
    values.confirmationRecord = confirmationRecord;
    values.fallbackRecord = m_fallback;
    values.passwordFilePath = m_passwordFile;
    return values;
}

QByteArray TestPasswordChange::contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot be read)";
    return file.readAll();
}

void TestPasswordChange::storesNewPasswordOnlyForTheCode_data()
{
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("codeEntry");
    QTest::addColumn<bool>("newStored");

    const QString code = u"12345"_s;
    QTest::newRow("right code") << code << kNewPassword << u"12345"_s << true;
    QTest::newRow("leading zero") << code << kNewPassword << u"012345"_s << true;
    QTest::newRow("leading zeros") << code << kNewPassword << u"00012345"_s << true;
    QTest::newRow("empty new password") << code << QString() << u"12345"_s << true;
    QTest::newRow("wrong code") << code << kNewPassword << u"12346"_s << false;
    QTest::newRow("not a number") << code << kNewPassword << u"12a45"_s << false;
    QTest::newRow("empty code") << code << kNewPassword << QString() << false;
    // Read as the settings boxes read numbers: blanks around, a separator
    // with zeros after it.
    QTest::newRow("blank before") << code << kNewPassword << u" 12345"_s << true;
    QTest::newRow("blank after") << code << kNewPassword << u"12345 "_s << true;
    QTest::newRow("point zero") << code << kNewPassword << u"12345.0"_s << true;
    QTest::newRow("comma zero") << code << kNewPassword << u"12345,0"_s << true;
    QTest::newRow("trailing separator") << code << kNewPassword << u"12345."_s << true;
    QTest::newRow("zero and point") << code << kNewPassword << u"012345,000"_s << true;
    QTest::newRow("fraction") << code << kNewPassword << u"12345.5"_s << false;
    QTest::newRow("far fraction") << code << kNewPassword << u"12345.0001"_s << false;
    QTest::newRow("negative") << code << kNewPassword << u"-12345"_s << false;
    QTest::newRow("blank inside") << code << kNewPassword << u"123 45"_s << false;
    QTest::newRow("exponent") << code << kNewPassword << u"12345e0"_s << false;
    QTest::newRow("plus sign") << code << kNewPassword << u"+12345"_s << false;
    QTest::newRow("two separators") << code << kNewPassword << u"12345.0.0"_s << false;
    QTest::newRow("the fallback digits") << code << kNewPassword << u"4321"_s << false;
    QTest::newRow("code 0 as 0") << u"0"_s << kNewPassword << u"0"_s << true;
    QTest::newRow("code 0 as 000") << u"0"_s << kNewPassword << u"000"_s << true;
    QTest::newRow("code 0, empty entry") << u"0"_s << kNewPassword << QString() << false;
    QTest::newRow("code 0 as -0") << u"0"_s << kNewPassword << u"-0"_s << true;
    QTest::newRow("code 0 as ,0") << u"0"_s << kNewPassword << u",0"_s << true;
    QTest::newRow("code 0, only a point") << u"0"_s << kNewPassword << u"."_s << false;
}

void TestPasswordChange::storesNewPasswordOnlyForTheCode()
{
    QFETCH(QString, storedCode);
    QFETCH(QString, newPassword);
    QFETCH(QString, codeEntry);
    QFETCH(bool, newStored);

    const Expected<> result = passwordChange(
        newPassword, codeEntry, installation(storedCode == u"0" ? m_code0 : m_code12345));
    QVERIFY2(result.hasValue(), qPrintable(result.error()));
    QCOMPARE(result.error(), QString());

    const QByteArray bytes = contents(m_passwordFile);
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count('\n'), 1);
    QCOMPARE(bytes.count('\r'), 1);
    const QByteArray record = bytes.chopped(2);
    QVERIFY(isPasswordRecord(record));
    if (newStored) {
        QVERIFY(record != m_fallback);
        QVERIFY(atLeastInteractive(record));
        QVERIFY(verifyPasswordRecord(record, newPassword.toUtf8()));
    } else {
        QCOMPARE(record, m_fallback);
    }
    QCOMPARE(fileMode(m_passwordFile), 0600);
}

void TestPasswordChange::replacesAnExistingFileWholly()
{
    {
        QFile old(m_passwordFile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("first line\r\nsecond line\r\nthird line without end");
    }
    QVERIFY(QFile::setPermissions(m_passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup));

    const Expected<> result = passwordChange(kNewPassword, u"999"_s, installation(m_code12345));
    QVERIFY2(result.hasValue(), qPrintable(result.error()));
    QCOMPARE(contents(m_passwordFile), m_fallback + "\r\n");
    // Whoever set the old file's mode meant it.
    QCOMPARE(fileMode(m_passwordFile), 0640);
}

void TestPasswordChange::failedWriteKeepsTheEarlierLine()
{
    const Expected<> first = passwordChange(kNewPassword, u"12345"_s, installation(m_code12345));
    QVERIFY2(first.hasValue(), qPrintable(first.error()));
    const QByteArray before = contents(m_passwordFile);

    // The buffered line only reaches the file at commit, where the limit
    // stops it part-way.
    const Expected<> second = zant::test::withFileSizeLimit(
        16, [&] { return passwordChange(u"другой"_s, u"12345"_s, installation(m_code12345)); });
    QVERIFY(!second);
    QVERIFY(!second.error().isEmpty());
    QCOMPARE(contents(m_passwordFile), before);
}

void TestPasswordChange::takenNameIsLeftAlone_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("a link to the user's own file") << false;
    QTest::newRow("a folder") << true;
}

void TestPasswordChange::takenNameIsLeftAlone()
{
    // A link at the password file's name to a file of the user's own: the
    // file behind it is never replaced by the record; a folder there stays
    // an empty folder. The record goes into a file of this account's own
    // beside it, as in a shared folder where the name is another account's.
    QFETCH(bool, folder);
    const QString parent = QFileInfo(m_passwordFile).path();
    const QString target = parent + u"/.bashrc"_s;
    QFile own(target);
    QVERIFY(own.open(QIODevice::WriteOnly));
    QCOMPARE(own.write("# mine\n"), 7);
    own.close();
    if (folder)
        QVERIFY(QDir().mkdir(m_passwordFile));
    else
        QVERIFY(QFile::link(target, m_passwordFile));

    const Expected<> result = passwordChange(kNewPassword, u"12345"_s, installation(m_code12345));
    QVERIFY2(result.hasValue(), qPrintable(result.error()));
    QCOMPARE(contents(target), QByteArray("# mine\n"));
    if (folder)
        QVERIFY(QDir(m_passwordFile).isEmpty());
    else
        QCOMPARE(QFileInfo(m_passwordFile).symLinkTarget(), target);
    const QStringList written = QDir(parent).entryList({u"Топ (*).txt"_s}, QDir::Files);
    QCOMPARE(written.size(), 1);
    const QByteArray line = contents(parent + u'/' + written.first());
    QVERIFY(line.endsWith("\r\n"));
    QVERIFY(verifyPasswordRecord(line.chopped(2), kNewPassword.toUtf8()));
}

void TestPasswordChange::failuresWriteNothing_data()
{
    QTest::addColumn<QString>("where");

    QTest::newRow("missing folder") << u"нет такой папки/Топ.txt"_s;
    QTest::newRow("parent is a regular file") << u"обычный файл/Топ.txt"_s;
}

void TestPasswordChange::failuresWriteNothing()
{
    QFETCH(QString, where);

    // Root writes past permission bits, so the failures are made of paths.
    const QString base = QFileInfo(m_passwordFile).absolutePath();
    {
        QFile plain(base + u"/обычный файл"_s);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("kept\n");
    }
    QVERIFY(QDir().mkpath(base + u"/папка"_s));
    const QStringList before = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    Installation values = installation(m_code12345);
    values.passwordFilePath = base + u'/' + where;
    const Expected<> result = passwordChange(kNewPassword, u"12345"_s, values);
    QVERIFY(!result);
    QVERIFY(result.error().startsWith(u"Не удалось записать файл пароля"));
    QVERIFY(result.error().contains(values.passwordFilePath));
    QVERIFY(!result.error().contains(kNewPassword));
    QVERIFY(!result.error().contains(u"12345"));
    // The folder is not created, and nothing else appears or changes.
    QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(contents(base + u"/обычный файл"_s), QByteArray("kept\n"));
    QVERIFY(QDir(base + u"/папка"_s).isEmpty());
}

void TestPasswordChange::withoutFallbackNothingIsWrittenWhateverTheCode_data()
{
    QTest::addColumn<QByteArray>("fallback");

    QTest::newRow("missing") << QByteArray();
    QTest::newRow("damaged") << m_fallback.chopped(1);
}

void TestPasswordChange::withoutFallbackNothingIsWrittenWhateverTheCode()
{
    QFETCH(QByteArray, fallback);

    {
        QFile old(m_passwordFile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old record\r\n");
    }
    Installation values = installation(m_code12345);
    values.fallbackRecord = fallback;

    const Expected<> right = passwordChange(kNewPassword, u"12345"_s, values);
    const Expected<> wrong = passwordChange(kNewPassword, u"54321"_s, values);
    QVERIFY(!right);
    QVERIFY(!wrong);
    QVERIFY(right.error().contains(u"FallbackPassword"));
    // The same words either way: the failure does not tell the code.
    QCOMPARE(right.error(), wrong.error());
    QCOMPARE(contents(m_passwordFile), QByteArray("old record\r\n"));
}

QTEST_GUILESS_MAIN(TestPasswordChange)
#include "tst_password_change.moc"
