#pragma once

// Checks attempt journals against docs/journal.schema.json with Debian's
// python3-jsonschema (tests/support/validate_journal.py). A target that uses
// it defines ZANT_SOURCE_DIR.

#include <QDirIterator>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zant::test {

// Empty when every file is valid; otherwise the validator's lines.
inline QString journalFaults(const QStringList &files)
{
    const QString source = QStringLiteral(ZANT_SOURCE_DIR);
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{source + QStringLiteral("/tests/support/validate_journal.py"),
                                source + QStringLiteral("/docs/journal.schema.json")} +
                        files);
    if (!validator.waitForFinished(60000))
        return QStringLiteral("the validator did not run: ") + validator.errorString();
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0) {
        const QString output = QString::fromUtf8(validator.readAll());
        return output.isEmpty() ? QStringLiteral("the validator failed") : output;
    }
    return {};
}

// Every journal file below a folder (a window test's private home).
inline QStringList journalsBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Empty when no journal below the folder is faulty (or there is none).
inline QString journalFaultsBelow(const QString &folder)
{
    const QStringList files = journalsBelow(folder);
    return files.isEmpty() ? QString() : journalFaults(files);
}

} // namespace zant::test
