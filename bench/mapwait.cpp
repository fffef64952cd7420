// zant-bench-mapwait: starts a program and reports how long it took until its
// first top-level window was mapped, as the X server tells it, and how much
// memory the program took at most.
//
//   zant-bench-mapwait [--settle MS] [--timeout MS] [--signal KILL|USR2]
//                      PROGRAM [ARGUMENT...]
//
// Prints one line, "<microseconds to the map> <peak RSS in KiB> <CPU
// microseconds, user + system>", and exits 0; exits 2 when no window was
// mapped in time or the program ended first.
//
// It listens for the X events instead of polling: before the program is
// started it asks the server for every window created on the root window, on
// each of those windows for its map, and counts the first map of a window
// whose _NET_WM_PID is the program's. (xdotool's "search --sync" looks again
// only every half second, too coarse for a start-up of some tens of
// milliseconds.) The clock is CLOCK_MONOTONIC, read just before the program
// is spawned and when the map event arrives. With --settle the program is
// left running that long after the map (to draw and go idle) before it is
// ended: with SIGKILL, which no program can handle on its own, so that every
// program ends alike; --signal USR2 instead for a program under valgrind,
// which must write its profile (SIGUSR2 ends a program that does not handle
// it, and neither Qt nor the programs measured here do). The peak RSS and the CPU time are the
// child's rusage from wait4: ru_maxrss is the figure GNU time's %M prints.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

namespace {

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, length, name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window's _NET_WM_PID, or -1.
long windowPid(xcb_connection_t *c, xcb_window_t window, xcb_atom_t pidAtom)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return -1;
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.get()), sizeof pid);
    return static_cast<long>(pid);
}

bool isViewable(xcb_connection_t *c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

void selectEvents(xcb_connection_t *c, xcb_window_t window, std::uint32_t mask)
{
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: zant-bench-mapwait [--settle MS] [--timeout MS] [--signal KILL|USR2] "
                 "PROGRAM [ARGUMENT...]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    long settleMs = 0;
    long timeoutMs = 20000;
    int endSignal = SIGKILL;
    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        const std::string option = argv[first];
        if (option == "--") {
            ++first;
            break;
        }
        if (option == "--signal" && first + 1 < argc) {
            const std::string name = argv[first + 1];
            if (name != "KILL" && name != "USR2")
                return usage();
            endSignal = name == "KILL" ? SIGKILL : SIGUSR2;
            first += 2;
            continue;
        }
        if ((option == "--settle" || option == "--timeout") && first + 1 < argc) {
            (option == "--settle" ? settleMs : timeoutMs) =
                std::strtol(argv[first + 1], nullptr, 10);
            first += 2;
            continue;
        }
        return usage();
    }
    if (first >= argc)
        return usage();

    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "zant-bench-mapwait: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");

    selectEvents(c, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    // A round trip: the selection is in force before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    // The program's standard output goes to standard error: ours is the result.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t child = 0;
    const std::int64_t start = nowNs();
    const int spawned = posix_spawnp(&child, argv[first], &actions, nullptr, argv + first, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "zant-bench-mapwait: cannot start %s: %s\n", argv[first],
                     std::strerror(spawned));
        return 2;
    }

    const auto ours = [&](xcb_window_t window) {
        return windowPid(c, window, pidAtom) == static_cast<long>(child);
    };

    std::int64_t mapped = -1;
    const std::int64_t deadline = start + timeoutMs * 1000000;
    bool ended = false;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (mapped < 0 && !ended) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const std::int64_t at = nowNs();
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                if (created->parent == root) {
                    // Its own map, also after a window manager has reparented it.
                    selectEvents(c, created->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
                    // Mapped before the selection took hold: count it now.
                    if (isViewable(c, created->window) && ours(created->window))
                        mapped = nowNs();
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (ours(map->window))
                    mapped = at;
            }
            std::free(event);
            if (mapped >= 0)
                break;
        }
        if (mapped >= 0)
            break;
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "zant-bench-mapwait: the display connection broke\n");
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "zant-bench-mapwait: %s ended before a window was mapped\n",
                         argv[first]);
            return 2;
        }
        const std::int64_t left = deadline - nowNs();
        if (left <= 0) {
            std::fprintf(stderr, "zant-bench-mapwait: no window of %s mapped in %ld ms\n",
                         argv[first], timeoutMs);
            ended = true;
            break;
        }
        poll(&fd, 1, static_cast<int>(left / 1000000 < 50 ? left / 1000000 + 1 : 50));
    }

    if (mapped >= 0 && settleMs > 0) {
        const timespec pause{settleMs / 1000, (settleMs % 1000) * 1000000};
        nanosleep(&pause, nullptr);
    }
    kill(child, endSignal);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    xcb_disconnect(c);
    if (mapped < 0)
        return 2;
    const long long cpuUs =
        (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    std::printf("%lld %ld %lld\n", static_cast<long long>((mapped - start) / 1000), usage.ru_maxrss,
                cpuUs);
    return 0;
}
