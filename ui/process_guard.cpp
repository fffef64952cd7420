#include "process_guard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace zant::ui {

void keepMemoryPrivate()
{
    const rlimit noCore = {0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        std::fprintf(stderr, "zant-test: RLIMIT_CORE: %s\n", std::strerror(errno));
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        std::fprintf(stderr, "zant-test: PR_SET_DUMPABLE: %s\n", std::strerror(errno));
}

} // namespace zant::ui
