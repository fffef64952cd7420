#pragma once

// A private PostgreSQL cluster for a test: initdb and pg_ctl on a temporary
// folder, a free port and the folder itself as the socket directory, run as
// an ordinary account (as root: the postgres account, or nobody without
// it, through setpriv, since the server refuses to run as root). Every wait
// is bounded; the destructor stops the server whatever the test did.
//
// Authentication: the superuser "postgres" and the logins listed in
// trustedLogins are trusted on the socket; everyone else (the seats) needs
// a password (scram-sha-256), on the socket and over TCP on 127.0.0.1.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant::test {

class PrivateCluster
{
public:
    PrivateCluster() = default;
    ~PrivateCluster() { stop(); }
    PrivateCluster(const PrivateCluster &) = delete;
    PrivateCluster &operator=(const PrivateCluster &) = delete;

    // The newest server's binaries Debian installed; empty when none is.
    static QString binDirectory()
    {
        const QDir versions(u"/usr/lib/postgresql"_s);
        QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(found.begin(), found.end(),
                  [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        for (qsizetype i = found.size() - 1; i >= 0; --i) {
            QString bin = versions.filePath(found[i]) + u"/bin"_s;
            if (QFile::exists(bin + u"/initdb"_s) && QFile::exists(bin + u"/pg_ctl"_s))
                return bin;
        }
        return {};
    }

    // Empty when the cluster runs; otherwise why not (for QSKIP or QFAIL:
    // skipped is the caller's choice for a missing server).
    QString start(const QStringList &trustedLogins = {})
    {
        m_bin = binDirectory();
        if (m_bin.isEmpty())
            return u"no PostgreSQL server is installed (/usr/lib/postgresql/*/bin/initdb); "
                   u"scripts/install-deps.sh --tests installs it"_s;
        if (!m_folder.isValid())
            return u"no temporary folder"_s;
        if (::geteuid() == 0) {
            const passwd *account = ::getpwnam("postgres");
            if (account == nullptr)
                account = ::getpwnam("nobody");
            if (account == nullptr)
                return u"running as root, and neither postgres nor nobody exists to run the "
                       u"server as"_s;
            m_uid = account->pw_uid;
            m_gid = account->pw_gid;
            if (::chown(QFile::encodeName(m_folder.path()).constData(), m_uid, m_gid) != 0)
                return u"could not hand the temporary folder to the server's account"_s;
        }
        m_port = freePort();
        if (m_port == 0)
            return u"no free port on 127.0.0.1"_s;

        const QString data = dataDirectory();
        if (const QString failed =
                runAsServer(u"initdb"_s,
                            {u"-D"_s, data, u"-U"_s, u"postgres"_s, u"--encoding=UTF8"_s,
                             u"--locale=C.UTF-8"_s, u"--auth=trust"_s, u"-N"_s},
                            120000);
            !failed.isEmpty())
            return u"initdb failed: "_s + failed;
        QString hba = u"local all postgres trust\n"_s;
        for (const QString &login : trustedLogins)
            hba += u"local all %1 trust\n"_s.arg(login);
        hba += u"local all all scram-sha-256\nhost all all 127.0.0.1/32 scram-sha-256\n"_s;
        QFile hbaFile(data + u"/pg_hba.conf"_s);
        if (!hbaFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hbaFile.write(hba.toUtf8()) < 0)
            return u"could not write pg_hba.conf"_s;
        hbaFile.close();
        m_options =
            u"-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off -c unix_socket_permissions=0777"_s
                .arg(m_folder.path())
                .arg(m_port);
        if (const QString failed = runAsServer(u"pg_ctl"_s,
                                               {u"-D"_s, data, u"-o"_s, m_options, u"-l"_s,
                                                logPath(), u"-w"_s, u"-t"_s, u"60"_s, u"start"_s},
                                               90000);
            !failed.isEmpty())
            return u"pg_ctl start failed: "_s + failed + u"; log: "_s + log();
        m_running = true;
        return {};
    }

    // Stops the server as a crash would (no shutdown checkpoint) and starts
    // it again; empty when it runs again, otherwise why not.
    QString restartImmediately()
    {
        const QString failed =
            runAsServer(u"pg_ctl"_s,
                        {u"-D"_s, dataDirectory(), u"-o"_s, m_options, u"-l"_s, logPath(), u"-m"_s,
                         u"immediate"_s, u"-w"_s, u"-t"_s, u"60"_s, u"restart"_s},
                        90000);
        return failed.isEmpty() ? QString() : failed + u"; log: "_s + log();
    }

    void stop()
    {
        if (!m_running)
            return;
        m_running = false;
        (void)runAsServer(u"pg_ctl"_s,
                          {u"-D"_s, dataDirectory(), u"-m"_s, u"immediate"_s, u"-w"_s, u"-t"_s,
                           u"30"_s, u"stop"_s},
                          40000);
    }

    // libpq's connection string of the superuser, over the socket.
    QString superuser(const QString &database = {}) const
    {
        QString conninfo = u"host=%1 port=%2 user=postgres"_s.arg(m_folder.path()).arg(m_port);
        if (!database.isEmpty())
            conninfo += u" dbname="_s + database;
        return conninfo;
    }
    QString login(const QString &user, const QString &database) const
    {
        return u"host=%1 port=%2 user=%3 dbname=%4"_s.arg(m_folder.path())
            .arg(m_port)
            .arg(user, database);
    }
    QString socketDirectory() const { return m_folder.path(); }
    quint16 port() const { return m_port; }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000))
                                              : QString();
    }

private:
    // A port the kernel just gave out on 127.0.0.1, free again once closed.
    static quint16 freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        quint16 port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    QString dataDirectory() const { return m_folder.path() + u"/data"_s; }
    QString logPath() const { return m_folder.path() + u"/server.log"_s; }

    // Empty on success, otherwise what the program said.
    QString runAsServer(const QString &program, const QStringList &arguments, int timeoutMs) const
    {
        QProcess process;
        QStringList line;
        QString executable = m_bin + u'/' + program;
        if (::geteuid() == 0) {
            line << u"--reuid=%1"_s.arg(m_uid) << u"--regid=%1"_s.arg(m_gid) << u"--clear-groups"_s
                 << executable;
            executable = u"setpriv"_s;
        }
        line << arguments;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        environment.remove(u"PGDATA"_s);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_folder.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable, line);
        if (!process.waitForStarted(10000))
            return u"%1 did not start"_s.arg(executable);
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(5000);
            return u"%1 did not finish within %2 ms"_s.arg(program).arg(timeoutMs);
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString::fromUtf8(process.readAll());
        return {};
    }

    QTemporaryDir m_folder{QDir::tempPath() + u"/zant-pg-XXXXXX"_s};
    QString m_bin;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    quint16 m_port = 0;
    QString m_options;
    bool m_running = false;
};

} // namespace zant::test
