#include "private_home.h"

#include "installation.h"
#include "password_record.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace zant::test {

namespace {

QByteArray cheapRecord(const QString &text)
{
    return makePasswordRecord(text.toUtf8(), kMinimumCost).value_or(QByteArray());
}

QString configFile(const QString &home)
{
    return home + u"/config/zant-test/installation.ini"_s;
}

} // namespace

PrivateHome::PrivateHome()
{
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(u"data"_s)));
    // No system-wide installation may stand in for the test's own.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(u"etc-xdg"_s)));
    QDir().mkpath(m_dir.filePath(u"config/zant-test"_s));
    QDir().mkpath(m_dir.filePath(u"data/zant-test"_s));
    QDir().mkpath(resultsDirectory());
}

void PrivateHome::writeInstallation(const QString &adminPassword, const QString &code,
                                    const QString &fallback)
{
    Installation values;
    values.adminRecord = cheapRecord(adminPassword);
    values.confirmationRecord = cheapRecord(code);
    values.fallbackRecord = cheapRecord(fallback);
    values.passwordFilePath = passwordFile();
    values.resultsDirectory = resultsDirectory();
    const Expected<> saved = saveInstallation(values, configFile(m_dir.path()),
                                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!saved)
        qFatal("installation not written: %s", qUtf8Printable(saved.error()));
}

void PrivateHome::removeInstallation()
{
    QFile::remove(configFile(m_dir.path()));
}

} // namespace zant::test
