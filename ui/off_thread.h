#pragma once

#include "secret_box.h"

#include <QEventLoop>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace zant::ui {

// How long a caller waits for the work before the window thread serves
// events again. Records made by zant-test-setup (t=2, 64 MiB, about 80 ms)
// and a password change (two such hashes) are done well within it, so an
// ordinary entry reads exactly as a plain call, with no event served in
// between; only a dear record (the limits allow some seconds) makes the
// window thread serve events, after half a second at most.
inline constexpr std::chrono::milliseconds kQuietWait{500};

// Runs costly work (a password hash) on a thread of its own. When it takes
// longer than kQuietWait, the window thread serves events until it is done:
// windows keep painting, timers run and a termination signal is served. The
// result comes back by a queued call; the caller waits for it in a local
// event loop, so it reads as an ordinary call. Nothing when the program is
// ended meanwhile: the work then finishes on its thread and its result is
// dropped.
//
// The work must own everything it uses (copies, moved secrets): it may
// outlive the window that started it. Windows guard against a second press
// while one is waited for.
template <typename Work> auto waitOffWindowThread(Work work) -> std::optional<decltype(work())>
{
    using WorkResult = decltype(work());
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        QEventLoop *loop = nullptr;
        std::optional<WorkResult> result;
    };
    const auto shared = std::make_shared<Shared>();

    std::thread([shared, work = std::move(work)]() mutable {
        std::optional<WorkResult> result;
        {
            // The work and what it owns (secrets wipe themselves) are gone
            // before the caller hears of the result.
            Work owned = std::move(work);
            result.emplace(owned());
        }
        scrubStack();
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
        // The loop exists as long as it is registered here.
        if (shared->loop)
            QMetaObject::invokeMethod(shared->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();

    QEventLoop loop;
    {
        std::unique_lock lock(shared->mutex);
        if (shared->done.wait_for(lock, kQuietWait, [&] { return shared->result.has_value(); }))
            return std::move(shared->result);
        shared->loop = &loop;
    }
    // Returns on the quit above, or when QCoreApplication::exit() ends every
    // loop because the program is being ended.
    loop.exec();
    const std::lock_guard lock(shared->mutex);
    shared->loop = nullptr;
    return std::move(shared->result);
}

} // namespace zant::ui
