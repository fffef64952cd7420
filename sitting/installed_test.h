#pragma once

#include "admin/installation.h"
#include "bank/test_bank.h"

#include <QString>
#include <memory>
#include <optional>

namespace zant {

// The installation as the program reads it, once, and the bank the test
// runs on: the compiled-in one, or the bank file the installation names.
class InstalledTest
{
public:
    // The installation settings, read the first time they are needed. When
    // they name a bank file, that file is read and checked then too, and
    // the settings follow its size.
    const Installation &installation();

    // The bank the test runs on; null when the installation names a bank
    // file that cannot be used, and then no test starts on any bank.
    const TestBank *testBank();
    // The examinee's message about that bank file; empty when it can be used
    // (and always without a bank file).
    const QString &bankProblem();

private:
    void chooseBank();

    std::unique_ptr<Installation> m_installation;
    std::optional<TestBank> m_bank;
    QString m_bankProblem;
};

} // namespace zant
