/*
 * Loads the installation on first use and settles the bank file, if one is named, in the same
 * step; the other getters go through installation() first, so they may be called in any order.
 */
#include "installed_test.h"

#include "admin/messages.h"

namespace zant {

const Installation &InstalledTest::installation()
{
    if (!m_installation) {
        // Set before chooseBank(), which dereferences it.
        m_installation = std::make_unique<Installation>(loadInstallation());
        // Without a bank file nothing more is read.
        if (m_installation->bankNamed())
            chooseBank();
    }
    return *m_installation;
}

void InstalledTest::chooseBank()
{
    Installation &installation = *m_installation;
    QString reason = installation.bankProblem;
    if (reason.isEmpty()) {
        Expected<TestBank> loaded = loadTestBank(installation.bankFile, installation.bankSha256);
        if (loaded) {
            // Reads the count before the next line moves the bank out.
            fitSettingsToBank(installation, loaded.value().largestQuestionCount());
            m_bank = std::move(loaded).value();
            return;
        }
        reason = loaded.error();
    }
    // Never the compiled-in bank instead: no test starts.
    m_bankProblem = bankUnusable(installation.bankFileName, reason);
}

const TestBank *InstalledTest::testBank()
{
    installation();
    if (!m_bankProblem.isEmpty())
        return nullptr;
    if (!m_bank)
        m_bank = builtInTestBank();
    // Points into this object, so it must not outlive it.
    return &*m_bank;
}

const QString &InstalledTest::bankProblem()
{
    installation();
    return m_bankProblem;
}

} // namespace zant
