// The administrator's password, a new password and the confirmation code
// typed through the windows: once their OKs have used them, none is left
// anywhere in this process's writable memory (heap, stacks, data), read as
// an examinee would read it through /proc/PID/mem, in UTF-8 or UTF-16. The
// test keeps the secrets masked, so that it never holds them itself. And a
// real zant-test cannot be read that way at all, nor leave a core file.

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "tests/ui/window_fixture.h"
#include "ui/confirmation_window.h"
#include "ui/identification_window.h"
#include "ui/look.h"
#include "ui/new_password_window.h"
#include "ui/password_window.h"
#include "ui/secret_box.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace zant;
using namespace zant::ui;
using namespace zant::test;

namespace {

constexpr char16_t kMask = 0x5a5a;

// A secret as masked UTF-16 code units; the plain text exists only one
// character at a time, in a register or a one-character key event.
struct Masked
{
    const char *name;
    std::u16string units;
};

Masked maskSecret(const char *name, std::u16string_view plain)
{
    Masked masked{name, {}};
    for (const char16_t unit : plain)
        masked.units.push_back(unit ^ kMask);
    return masked;
}

// Written here once, masked at once; the literals are in read-only memory,
// which nobody can change and the scan leaves out.
const Masked kAdmin = maskSecret("admin password", u"Щит-Ъ7эюq");
const Masked kNew = maskSecret("new password", u"Ёлка-5ЖзW");
const Masked kCode = maskSecret("code", u"8264075319");

// The forms to look for, each byte masked with the low byte of the mask:
// every run of kRun characters of each secret in UTF-16 and UTF-8, so that a
// copy with its first or last characters overwritten is found too.
constexpr std::size_t kRun = 6;

struct Needle
{
    QString label;
    QByteArray maskedBytes;
};

QList<Needle> allNeedles()
{
    const auto maskByte = [](unsigned value) {
        return static_cast<char>((value & 0xff) ^ (kMask & 0xff));
    };
    QList<Needle> needles;
    for (const Masked *secret : {&kAdmin, &kNew, &kCode}) {
        for (std::size_t from = 0; from + kRun <= secret->units.size(); ++from) {
            const QString run = u" (characters %1 to %2)"_s.arg(from + 1).arg(from + kRun);
            Needle utf16{QString::fromLatin1(secret->name) + u" in UTF-16"_s + run, {}};
            Needle utf8{QString::fromLatin1(secret->name) + u" in UTF-8"_s + run, {}};
            for (std::size_t i = from; i < from + kRun; ++i) {
                const unsigned unit = secret->units[i] ^ kMask;
                utf16.maskedBytes += maskByte(unit);
                utf16.maskedBytes += maskByte(unit >> 8);
                if (unit < 0x80) {
                    utf8.maskedBytes += maskByte(unit);
                } else if (unit < 0x800) {
                    utf8.maskedBytes += maskByte(0xc0 | (unit >> 6));
                    utf8.maskedBytes += maskByte(0x80 | (unit & 0x3f));
                } else {
                    utf8.maskedBytes += maskByte(0xe0 | (unit >> 12));
                    utf8.maskedBytes += maskByte(0x80 | ((unit >> 6) & 0x3f));
                    utf8.maskedBytes += maskByte(0x80 | (unit & 0x3f));
                }
            }
            needles << utf16 << utf8;
        }
    }
    return needles;
}

// Whether the bytes hold the needle, unmasked one byte at a time.
bool holds(const unsigned char *bytes, std::size_t size, const QByteArray &masked)
{
    const auto length = static_cast<std::size_t>(masked.size());
    const unsigned char key = kMask & 0xff;
    const unsigned char first = static_cast<unsigned char>(masked[0]) ^ key;
    for (std::size_t at = 0; at + length <= size; ++at) {
        const void *hit = std::memchr(bytes + at, first, size - length + 1 - at);
        if (!hit)
            return false;
        at = static_cast<std::size_t>(static_cast<const unsigned char *>(hit) - bytes);
        std::size_t j = 1;
        while (j < length &&
               bytes[at + j] ==
                   (static_cast<unsigned char>(masked[static_cast<qsizetype>(j)]) ^ key))
            ++j;
        if (j == length)
            return true;
    }
    return false;
}

// Every writable private mapping of this process read through
// /proc/self/mem, as another process of the account would; the secrets
// found, with where.
QStringList secretsInMemory()
{
    const QList<Needle> needles = allNeedles();
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return {u"cannot read /proc/self/maps"_s};
    const QList<QByteArray> lines = maps.readAll().split('\n');
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return {u"cannot open /proc/self/mem"_s};

    QStringList found;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    constexpr std::size_t kOverlap = 64;
    constexpr quint64 kLargest = quint64{64} << 30;
    const auto kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> buffer(kChunk + kOverlap);
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields[1] != "rw-p")
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 start = range.value(0).toULongLong(nullptr, 16);
        const quint64 end = range.value(1).toULongLong(nullptr, 16);
        const QString where = QString::fromUtf8(fields.size() > 5 ? fields[5] : "anonymous");
        // A sanitizer's shadow memory is terabytes of reserved, mostly
        // untouched pages that hold no program data.
        if (end - start > kLargest)
            continue;
        for (quint64 at = start; at < end; at += kChunk) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<quint64>(end - at, kChunk + kOverlap));
            // Only pages in memory: an untouched page is zeros, and reading
            // it would only make it resident.
            const std::size_t pages = (want + kPage - 1) / kPage;
            std::vector<unsigned char> resident(pages);
            // NOLINTNEXTLINE(performance-no-int-to-ptr): an address from /proc/self/maps
            void *const address = reinterpret_cast<void *>(static_cast<quintptr>(at));
            if (::mincore(address, want, resident.data()) != 0)
                continue;
            bool any = false;
            for (const unsigned char page : resident)
                any = any || (page & 1) != 0;
            if (!any)
                continue;
            const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                continue;
            for (const Needle &needle : needles) {
                if (holds(buffer.data(), static_cast<std::size_t>(got), needle.maskedBytes))
                    found << u"%1 near 0x%2 (%3)"_s.arg(needle.label, QString::number(at, 16),
                                                        where);
            }
        }
    }
    ::close(mem);
    found.removeDuplicates();
    return found;
}

// The record of a masked secret; the plain copies are wiped, and so is the
// stack the hash used.
QByteArray recordOf(const Masked &secret)
{
    QString plain;
    plain.reserve(32);
    for (const char16_t masked : secret.units)
        plain.append(QChar(masked ^ kMask));
    QByteArray utf8 = plain.toUtf8();
    QByteArray record = makePasswordRecord(utf8, kMinimumCost).value_or(QByteArray());
    wipeBuffer(utf8);
    wipeBuffer(plain);
    scrubStack();
    return record;
}

void typeMasked(QWidget *box, const Masked &secret)
{
    for (const char16_t masked : secret.units)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(QChar(masked ^ kMask)),
                            Qt::NoModifier);
}

} // namespace

class TestSecretMemory final : public QObject
{
    Q_OBJECT

private slots:
    void theScanFindsASecretLeftBehind();
    void noSecretInMemoryAfterTheBoxes();
    void realProgramIsNotDumpable();
};

void TestSecretMemory::theScanFindsASecretLeftBehind()
{
    // The scan itself: a copy of the code put on the heap is found, and
    // gone once wiped.
    auto *plain = new QString;
    plain->reserve(32);
    for (const char16_t masked : kCode.units)
        plain->append(QChar(masked ^ kMask));
    const QStringList found = secretsInMemory();
    QVERIFY2(!found.isEmpty(), "the scan missed a copy on the heap");
    for (const QString &one : found)
        QVERIFY2(one.startsWith(u"code in UTF-16"_s), qPrintable(one));
    wipeBuffer(*plain);
    delete plain;
    QCOMPARE(secretsInMemory(), QStringList());
}

void TestSecretMemory::noSecretInMemoryAfterTheBoxes()
{
    PrivateHome home;
    Installation values;
    values.adminRecord = recordOf(kAdmin);
    values.confirmationRecord = recordOf(kCode);
    values.fallbackRecord = makePasswordRecord("1111", kMinimumCost).value_or(QByteArray());
    values.passwordFilePath = home.passwordFile();
    values.resultsDirectory = home.resultsDirectory();
    const Expected<> saved =
        saveInstallation(values, home.path() + u"/config/zant-test/installation.ini"_s,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(saved.hasValue(), qPrintable(saved.error()));
    QCOMPARE(secretsInMemory(), QStringList());

    WindowSet windows;
    windows.start();
    auto *password = find<QLineEdit>(&windows.password(), u"Text1"_s);
    typeMasked(password, kAdmin);
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(windows.settings().isVisible());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(windows.settings().focusWidget(), Qt::Key_Tab);
    QTest::keyClick(windows.settings().focusWidget(), Qt::Key_Space);
    auto *newPassword = find<QLineEdit>(&windows.newPassword(), u"txtСмена"_s);
    typeMasked(newPassword, kNew);
    QTest::keyClick(newPassword, Qt::Key_Return);
    auto *code = find<QLineEdit>(&windows.confirmation(), u"Text1"_s);
    typeMasked(code, kCode);
    QTest::keyClick(code, Qt::Key_Return);
    QVERIFY(windows.identification().isVisible());

    // The right code: the password file holds the new password's record
    // (checked against a record of our own, so the text is not needed).
    QFile file(home.passwordFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    QVERIFY(line.endsWith("\r\n"));
    QVERIFY(line != values.fallbackRecord + "\r\n");
    QVERIFY(isPasswordRecord(line.chopped(2)));

    QCOMPARE(password->text(), QString());
    QCOMPARE(newPassword->text(), QString());
    QCOMPARE(code->text(), QString());
    const QStringList found = secretsInMemory();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
}

void TestSecretMemory::realProgramIsNotDumpable()
{
    // As an ordinary account, as the examinee runs it; root (CI) becomes
    // nobody for it, since root may read any process anyway.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QFile::setPermissions(
        home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    QString program = QStringLiteral(ZANT_TEST_PROGRAM);
    QStringList arguments;
    uid_t account = ::getuid();
    if (account == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no account nobody to run the program as");
        account = nobody->pw_uid;
        arguments = {u"--reuid=%1"_s.arg(nobody->pw_uid), u"--regid=%1"_s.arg(nobody->pw_gid),
                     u"--clear-groups"_s, program};
        program = u"setpriv"_s;
    }

    QProcess zant;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/cache"_s);
    zant.setProcessEnvironment(environment);
    zant.start(program, arguments);
    QVERIFY2(zant.waitForStarted(), qPrintable(zant.errorString()));
    // Without an installation it says so on standard error once its first
    // window is up, long after the start-up.
    QByteArray err;
    zant.setReadChannel(QProcess::StandardError);
    while (!err.contains("zant-test: ") && zant.waitForReadyRead(10000))
        err += zant.readAllStandardError();
    QVERIFY2(err.contains("zant-test: "), err.constData());
    const QString proc = u"/proc/%1"_s.arg(zant.processId());

    QFile status(proc + u"/status"_s);
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray statusText = status.readAll();
    QVERIFY2(statusText.contains(QByteArray("\nUid:\t" + QByteArray::number(account) + '\t')),
             statusText.constData());
    // Not dumpable: the kernel gives its /proc files to root, so the
    // account's other processes cannot open /proc/PID/mem.
    struct stat owner = {};
    QCOMPARE(::stat(QFile::encodeName(proc + u"/mem"_s).constData(), &owner), 0);
    QCOMPARE(owner.st_uid, 0u);
    if (::getuid() != 0) {
        const int mem = ::open(QFile::encodeName(proc + u"/mem"_s).constData(), O_RDONLY);
        QCOMPARE(mem, -1);
    }
    QFile limits(proc + u"/limits"_s);
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QByteArray limitsText = limits.readAll();
    const QRegularExpression core(uR"(Max core file size\s+0\s+0\s)"_s);
    QVERIFY2(core.match(QString::fromLatin1(limitsText)).hasMatch(), limitsText.constData());

    zant.terminate();
    QVERIFY(zant.waitForFinished(10000));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zant::setApplicationIdentity();
    zant::ui::prepareApplication(app);
    TestSecretMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secret_memory.moc"
