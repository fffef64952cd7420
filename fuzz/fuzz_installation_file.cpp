// The installation file reader on any bytes: the defaults and a problem, or
// a usable administrator's record; never a crash, never a half-read record.

#include "admin/app_identity.h"
#include "admin/installation.h"
#include "admin/password_record.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

// A private home for the whole run, so the defaults never point at the real
// one; set up before the first input.
QTemporaryDir &home()
{
    static QTemporaryDir home = [] {
        QTemporaryDir dir;
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_s)));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(u"data"_s)));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(u"etc-xdg"_s)));
        setApplicationIdentity();
        return dir;
    }();
    return home;
}

bool recordOrEmpty(const QByteArray &record)
{
    return record.isEmpty() || isPasswordRecord(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A new name for each input: QSettings caches a parsed file by name and
    // could otherwise hand back the previous input's values.
    static unsigned serial = 0;
    const QString path = home().filePath(u"installation-%1.ini"_s.arg(++serial));
    {
        QFile file(path);
        ZANT_REQUIRE(file.open(QIODevice::WriteOnly));
        ZANT_REQUIRE(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) ==
                     static_cast<qint64>(size));
    }
    const Installation installation = loadInstallationFrom(path);
    QFile::remove(path);

    ZANT_REQUIRE(recordOrEmpty(installation.adminRecord));
    ZANT_REQUIRE(recordOrEmpty(installation.confirmationRecord));
    ZANT_REQUIRE(recordOrEmpty(installation.fallbackRecord));
    // The administrator's way is open exactly when the record is usable.
    ZANT_REQUIRE(installation.problem.isEmpty() == !installation.adminRecord.isEmpty());
    ZANT_REQUIRE(QDir::isAbsolutePath(installation.passwordFilePath));
    ZANT_REQUIRE(QDir::isAbsolutePath(installation.resultsDirectory));
    return 0;
}
