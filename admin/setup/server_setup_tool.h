#pragma once

#include "admin/secret.h"
#include "base/expected.h"

#include <QIODevice>
#include <QStringList>
#include <functional>

namespace zant::setup {

// Reads the three secrets as the tool reads them for the installation file:
// the administrator's password (UTF-8), the code's and the fallback
// password's plain digits.
using SecretReader = std::function<Expected<>(SecretBytes &admin, SecretBytes &codeDigits,
                                              SecretBytes &fallbackDigits)>;

// Whether the arguments ask for the classroom server: --create-server, or
// --server (with or without --system).
bool wantsServer(const QStringList &arguments);

// zant-test-setup --create-server [CONNINFO] and --server CONNINFO, the
// arguments after the program's name. Gives the exit status.
int runServerSetup(const QStringList &arguments, const SecretReader &readSecrets, QIODevice &out,
                   QIODevice &err);

} // namespace zant::setup
