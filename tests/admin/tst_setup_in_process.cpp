// zant-test-setup's work called in this process (runSetup), where the test
// can see what a child process hides: whether standard input was touched.

#include "admin/app_identity.h"
#include "admin/setup/setup_tool.h"
#include "base/descriptor.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kSecrets = "Ключ-тест\n0097531\n86420\n";

// Standard input replaced by a pipe that holds the three secrets, and put
// back when the case ends.
class SecretsOnStandardInput
{
public:
    SecretsOnStandardInput()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_read.reset(ends[0]);
        const zant::Descriptor write(ends[1]);
        if (::write(write.get(), kSecrets.constData(), static_cast<size_t>(kSecrets.size())) !=
            kSecrets.size())
            return;
        m_saved.reset(::dup(STDIN_FILENO));
        m_ready = m_saved.get() >= 0 && ::dup2(m_read.get(), STDIN_FILENO) == STDIN_FILENO;
    }
    ~SecretsOnStandardInput()
    {
        if (m_saved.get() >= 0)
            ::dup2(m_saved.get(), STDIN_FILENO);
    }
    SecretsOnStandardInput(const SecretsOnStandardInput &) = delete;
    SecretsOnStandardInput &operator=(const SecretsOnStandardInput &) = delete;

    bool ready() const { return m_ready; }
    // The bytes nobody has read yet.
    int unread() const
    {
        int count = -1;
        return ::ioctl(m_read.get(), FIONREAD, &count) == 0 ? count : -1;
    }

private:
    zant::Descriptor m_read;
    zant::Descriptor m_saved;
    bool m_ready = false;
};

} // namespace

class TestSetupInProcess final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void optionFaultsReadNoSecret_data();
    void optionFaultsReadNoSecret();

private:
    QTemporaryDir m_home;
};

void TestSetupInProcess::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Nothing this test does may reach the real home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(u"data"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_home.filePath(u"etc-xdg"_s)));
    zant::setApplicationIdentity();
}

// Every option that takes a value, at the end without it and with it empty,
// in the tool's own words.
void TestSetupInProcess::optionFaultsReadNoSecret_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fault");

    struct Option
    {
        QString name;
        QString missing;
        QString empty;
    };
    const QString path = u"после %1 нужен путь"_s;
    const QString emptyPath = u"путь после %1 пуст"_s;
    const QString number = u"после %1 нужно число"_s;
    const QString emptyNumber = u"число после %1 пусто"_s;
    const QList<Option> options{
        {u"--config"_s, path, emptyPath},
        {u"--results-dir"_s, path, emptyPath},
        {u"--journal-dir"_s, path, emptyPath},
        {u"--password-file"_s, path, emptyPath},
        {u"--question-count"_s, number, emptyNumber},
        {u"--time-limit"_s, number, emptyNumber},
        {u"--bank"_s, path, emptyPath},
        {u"--teachers"_s, u"после %1 нужно имя группы"_s, u"имя группы после %1 пусто"_s},
    };
    for (const Option &option : options) {
        QTest::addRow("%s at the end", qPrintable(option.name))
            << QStringList{u"--system"_s, option.name} << option.missing.arg(option.name);
        QTest::addRow("%s=", qPrintable(option.name))
            << QStringList{option.name + u'='} << option.empty.arg(option.name);
        QTest::addRow("%s and an empty argument", qPrintable(option.name))
            << QStringList{option.name, QString()} << option.empty.arg(option.name);
    }
    QTest::newRow("unknown after a good one") << QStringList{u"--question-count=5"_s, u"--bogus"_s}
                                              << u"неизвестный параметр «--bogus»"_s;
    QTest::newRow("a flag with a value")
        << QStringList{u"--help=1"_s} << u"неизвестный параметр «--help=1»"_s;
}

// A wrong command line is refused before any secret is asked for: the three
// lines waiting on standard input stay unread, nothing is said on out and
// nothing is written into the home.
void TestSetupInProcess::optionFaultsReadNoSecret()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);

    const SecretsOnStandardInput input;
    QVERIFY2(input.ready(), "could not put a pipe on standard input");
    QBuffer out;
    QBuffer err;
    QVERIFY(out.open(QIODevice::WriteOnly) && err.open(QIODevice::WriteOnly));

    QCOMPARE(zant::setup::runSetup(arguments, out, err), 2);
    QCOMPARE(QString::fromUtf8(err.data()),
             u"zant-test-setup: "_s + fault + u". Справка: zant-test-setup --help\n"_s);
    QCOMPARE(out.data(), QByteArray());
    QCOMPARE(input.unread(), kSecrets.size());
    QCOMPARE(QDir(m_home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestSetupInProcess)
#include "tst_setup_in_process.moc"
