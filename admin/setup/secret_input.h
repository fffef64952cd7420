#pragma once

#include "admin/secret.h"

#include <QString>
#include <optional>

namespace zant::setup {

// Whether the secrets are typed at a terminal (standard input is one).
bool inputIsTerminal();

// One line of standard input without its line end ("\n", or "\r\n"); nothing
// at the end of the input. On a terminal the prompt goes to standard error
// and what is typed is not echoed.
std::optional<SecretBytes> readSecretLine(const QString &prompt, bool terminal);

} // namespace zant::setup
