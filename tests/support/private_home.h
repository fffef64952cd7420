#pragma once

#include <QString>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace zant::test {

// Points HOME and the XDG folders at a temporary folder, so nothing a test
// does reaches the real home; writes an installation there.
class PrivateHome
{
public:
    PrivateHome();

    QString path() const { return m_dir.path(); }
    QString resultsDirectory() const { return m_dir.filePath(u"results"_s); }
    QString passwordFile() const { return m_dir.filePath(u"data/zant-test/Топ.txt"_s); }

    // An installation with the given secrets (made with cheap hash limits:
    // what is tested here is the way through the windows, not the hash).
    // The test's settings texts too, when given.
    void writeInstallation(const QString &adminPassword, const QString &code,
                           const QString &fallback, const QString &questionCount = {},
                           const QString &timeLimit = {});
    void removeInstallation();

private:
    QTemporaryDir m_dir;
};

} // namespace zant::test
