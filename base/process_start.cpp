#include "process_start.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <strings.h>

namespace zant {

namespace {

bool characterTypeIsUtf8()
{
    const char *codeset = ::nl_langinfo(CODESET);
    return codeset && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
}

// The environment variable that decides the character type: LC_ALL, then
// LC_CTYPE, then LANG, as setlocale() reads them.
const char *decidingVariable()
{
    for (const char *name : {"LC_ALL", "LC_CTYPE"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return name;
    }
    return "LC_CTYPE";
}

void preferUtf8Locale()
{
    if (!std::setlocale(LC_ALL, "") || characterTypeIsUtf8())
        return;
    // The locale's own UTF-8 form first (ru_RU.KOI8-R becomes ru_RU.UTF-8),
    // then the C locale's, as Qt tries them.
    std::string name = std::setlocale(LC_CTYPE, nullptr);
    name = name.substr(0, name.find_first_of(".@")) + ".UTF-8";
    for (const std::string &candidate : {name, std::string("C.UTF-8"), std::string("C.utf8")}) {
        if (std::setlocale(LC_CTYPE, candidate.c_str()) && characterTypeIsUtf8()) {
            ::setenv(decidingVariable(), candidate.c_str(), 1);
            break;
        }
    }
    // Qt reads the environment again when its application object is made.
    std::setlocale(LC_ALL, "C");
}

} // namespace

void prepareProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    preferUtf8Locale();
}

} // namespace zant
