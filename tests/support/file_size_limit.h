#pragma once

#include <QScopeGuard>
#include <csignal>
#include <sys/resource.h>

namespace zant::test {

// Runs a call with the process's file-size limit lowered to a few bytes: a
// write past it fails part-way, as on a full disk, without privileges. A
// limit that could not be set shows as a write that did not fail.
template <typename Call> auto withFileSizeLimit(rlim_t bytes, Call call) -> decltype(call())
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    });
    rlimit small = saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    return call();
}

} // namespace zant::test
