#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh) on a fresh Debian root, as
# a new user would: a minbase root made by debootstrap from this machine's own
# Debian archive, with only sudo, git and a user with sudo added, and the
# checkout's HEAD cloned into that user's home. Then scripts/run.sh, the other
# README command, builds and starts the program there (offscreen), which is
# ended with SIGTERM once it runs. Both run in a login made with su - (PAM:
# the login's umask and locale, nothing of this script's environment), twice:
# first with no locale set at all, as a minimal installation leaves it, then
# with LANG=ru_RU.UTF-8 in /etc/default/locale. Then scripts/orca-check.sh
# as root on that build (an ordinary account cannot make its namespaces in a
# chroot). Prints the outcome and the times; exits with 0 only when every
# round passed.
#
#   scripts/fresh-check.sh bookworm|trixie [--no-cache] [--as-root]
#
# --as-root runs the two commands as root instead of the user with sudo.
# Run as root (or with sudo; it calls sudo itself). It needs no input.
#
# The root as debootstrap left it is kept as a tarball in
# /var/cache/zant-fresh-check/ (ZANT_FRESH_CHECK_CACHE) and reused for a week;
# --no-cache makes a new one. Each run unpacks it into a new folder under
# /var/tmp (TMPDIR), mounts /proc, /sys, /dev and /dev/pts there in mount and
# PID namespaces of its own, so that neither a mount nor a process outlives
# the run, and removes the folder at the end, whatever happens. The Debian
# package built in the root is copied to build/fresh-check/DIST/ in the
# checkout.
set -euo pipefail

usage() {
    echo "usage: scripts/fresh-check.sh bookworm|trixie [--no-cache] [--as-root]" >&2
    exit 2
}

# The part that runs inside the namespaces: mounts the file systems that
# commands in the root need, runs the commands (a bash script) there as the
# user and unmounts again.
if [ "${1:-}" = --inside-namespace ]; then
    root=$2
    user=$3
    home=$4
    commands=$5
    mounted=()
    # shellcheck disable=SC2317 # called by the trap
    unmount_all() {
        local i
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
            umount "${mounted[i]}" || umount --lazy "${mounted[i]}" || true
        done
    }
    trap unmount_all EXIT
    # Each mount is recorded once it has succeeded; a failing one ends the
    # script (set -e) and the trap undoes the ones before it.
    mount -t proc proc "$root/proc"
    mounted+=("$root/proc")
    mount -t sysfs sysfs "$root/sys"
    mounted+=("$root/sys")
    mount --bind /dev "$root/dev"
    mounted+=("$root/dev")
    mount --bind /dev/pts "$root/dev/pts"
    mounted+=("$root/dev/pts")
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    mounted+=("$root/dev/shm")
    # A login, as a person at the machine makes one: su - goes through PAM,
    # which sets the umask (pam_umask: 0002 for a user with a group of its
    # own), the locale from /etc/default/locale (none in a minimal root) and
    # the environment of a login shell; nothing of this script's environment
    # goes in.
    chroot "$root" /usr/bin/env -i TERM=dumb /bin/su - "$user" -c "$commands" </dev/null
    exit
fi

[ $# -ge 1 ] || usage
dist=$1
shift
case $dist in
bookworm | trixie) ;;
*) usage ;;
esac
use_cache=yes
user=tester
home=/home/tester
for arg in "$@"; do
    case $arg in
    --no-cache) use_cache=no ;;
    --as-root)
        user=root
        home=/root
        ;;
    *) usage ;;
    esac
done

if [ "$(id -u)" -ne 0 ]; then
    exec sudo -- "$0" "$dist" "$@"
fi

checkout=$(cd "$(dirname "$0")/.." && pwd)
self=$checkout/scripts/fresh-check.sh
started=$SECONDS

elapsed() {
    local s=$((SECONDS - $1))
    printf '%dm%02ds' $((s / 60)) $((s % 60))
}
step() { printf '\n=== fresh-check %s: %s\n' "$dist" "$*"; }
fail() {
    printf 'fresh-check %s: FAILED after %s: %s\n' "$dist" "$(elapsed "$started")" "$*" >&2
    exit 1
}

# The Debian archive this machine installs from: the first URI of a deb
# entry that is not the security archive, deb822 (.sources) first.
archive_url() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk '
            function flush() {
                if (deb && uri != "" && enabled && suites !~ /-security/) { print uri; found = 1; exit }
                deb = 0; uri = ""; suites = ""; enabled = 1
            }
            BEGIN { enabled = 1 }
            /^[ \t]*$/ { flush(); next }
            tolower($1) == "types:" && / deb( |$)/ { deb = 1 }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "suites:" { suites = $0 }
            tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
            END { if (!found) flush() }
        ' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
            if ($(i + 1) !~ /-security/) { print $i; exit }
        }' "$file"
    done
}
mirror=$(archive_url | head -n 1)
[ -n "$mirror" ] || fail "no Debian archive found in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"

# Under sudo, or as root in another user's checkout, git would refuse the
# checkout as not its owner's.
source_git=(git -c safe.directory='*' -C "$checkout")
head_commit=$("${source_git[@]}" rev-parse HEAD)
if [ -n "$("${source_git[@]}" status --porcelain --untracked-files=no)" ]; then
    echo "fresh-check: the checkout has uncommitted changes; only HEAD ($head_commit) is checked" >&2
fi

export DEBIAN_FRONTEND=noninteractive
if ! command -v debootstrap >/dev/null; then
    step "installing debootstrap on this machine"
    apt-get update
    apt-get install -y --no-install-recommends debootstrap
fi

cache_dir=${ZANT_FRESH_CHECK_CACHE:-/var/cache/zant-fresh-check}
arch=$(dpkg --print-architecture)
tarball=$cache_dir/$dist-$arch-minbase.tar.gz
mkdir -p "$cache_dir"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/zant-fresh-check.$dist.XXXXXX")
root=$work/root

# Runs a command in mount and PID namespaces of its own, in the background so
# that a signal reaches the traps at once. When unshare ends (the cleanup
# kills it), its child gets SIGKILL, and with it every process still running
# in the root; the namespace's mounts go with the last of them.
namespace_pid=""
in_namespace() {
    local rc=0
    unshare --mount --propagation private --pid --fork --kill-child "$@" &
    namespace_pid=$!
    wait "$namespace_pid" || rc=$?
    namespace_pid=""
    return "$rc"
}

# Removes the folder of this run. The mounts live in a namespace of their own
# and end with it; should anything still be mounted below the folder (a stray
# process keeping the namespace alive cannot make it visible here), nothing is
# removed and the folder is named instead.
cleanup() {
    local rc=$?
    if [ -n "$namespace_pid" ]; then
        kill -KILL "$namespace_pid" 2>/dev/null || true
        wait "$namespace_pid" 2>/dev/null || true
    fi
    if grep -qF " $work/" /proc/self/mountinfo; then
        echo "fresh-check: something is still mounted below $work; left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    rm -f "$cache_dir/.$dist.tmp.$$"
    exit "$rc"
}
trap cleanup EXIT
stopped() {
    printf 'fresh-check %s: STOPPED by %s after %s\n' "$dist" "$1" "$(elapsed "$started")" >&2
    exit "$2"
}
trap 'stopped SIGINT 130' INT
trap 'stopped SIGTERM 143' TERM
trap 'stopped SIGHUP 129' HUP

if [ "$use_cache" = yes ] && [ -f "$tarball" ] && [ -n "$(find "$tarball" -mtime -7)" ] &&
    [ "$(cat "$tarball.mirror" 2>/dev/null)" = "$mirror" ]; then
    step "unpacking the cached root $tarball"
    mkdir "$root"
    tar -xpzf "$tarball" -C "$root" --numeric-owner
else
    step "debootstrap --variant=minbase $dist from $mirror"
    t=$SECONDS
    # debootstrap mounts /proc and /sys in the new root itself; in a mount
    # namespace of its own they cannot stay mounted after a failure.
    in_namespace debootstrap --variant=minbase "$dist" "$root" "$mirror" ||
        fail "debootstrap failed"
    echo "debootstrap: $(elapsed "$t")"
    tar -cpzf "$cache_dir/.$dist.tmp.$$" -C "$root" --numeric-owner .
    mv "$cache_dir/.$dist.tmp.$$" "$tarball"
    echo "$mirror" >"$tarball.mirror"
fi

step "adding sudo, git, the Russian locale and the user tester"
t=$SECONDS
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The machine's name, as an installed system knows it (sudo looks it up).
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"$root/etc/hosts"
in_namespace "$self" --inside-namespace "$root" root /root '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends sudo git locales
    # The Russian locale, for the second round of the commands; until then
    # no locale is set, as in a minimal installation.
    sed -i "s/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/" /etc/locale.gen
    locale-gen
    rm -f /etc/default/locale
    useradd --create-home --shell /bin/bash --groups sudo tester
    echo "tester ALL=(ALL:ALL) NOPASSWD: ALL" >/etc/sudoers.d/tester
    chmod 0440 /etc/sudoers.d/tester
' || fail "could not add sudo, git and the user"
echo "sudo, git, tester: $(elapsed "$t")"

step "cloning $head_commit into $home/zant-test"
clone=$root$home/zant-test
git init -q "$clone"
git -C "$clone" fetch -q --upload-pack="git -c safe.directory='*' upload-pack" "$checkout" HEAD
git -C "$clone" checkout -q -b fresh-check FETCH_HEAD
uid=$(chroot "$root" id -u "$user")
gid=$(chroot "$root" id -g "$user")
chown -R "$uid:$gid" "$clone"

# The two README commands, as $user in the clone. run.sh ends by exec'ing the
# program in its own process: once that process is the program and still
# runs after 3 s, SIGTERM is to end it with status 0.
# shellcheck disable=SC2016 # expanded inside the root
commands='
set -euo pipefail
cd ~/zant-test
took() { local s=$((SECONDS - $1)); printf "%dm%02ds" $((s / 60)) $((s % 60)); }
printf "\n=== scripts/test.sh as %s (nproc %s, umask %s, LANG %s)\n" "$(id -un)" "$(nproc)" \
    "$(umask)" "${LANG-unset}"
t=$SECONDS
scripts/test.sh
echo "scripts/test.sh: passed in $(took $t)"
printf "\n=== scripts/run.sh as %s (offscreen)\n" "$(id -un)"
t=$SECONDS
QT_QPA_PLATFORM=offscreen scripts/run.sh &
pid=$!
# run.sh builds, then becomes the program (exec). Its name is read from
# /proc/PID/comm: the program makes itself non-dumpable at once, and then
# /proc/PID/exe is readable by root alone.
while [ "$(cat /proc/$pid/comm 2>/dev/null || true)" != zant-test ]; do
    if [ $((SECONDS - t)) -gt 1800 ]; then
        echo "scripts/run.sh: the program had not started after $(took $t)"
        kill -TERM $pid 2>/dev/null || true
        exit 1
    fi
    if ! kill -0 $pid 2>/dev/null; then
        rc=0
        wait $pid || rc=$?
        echo "scripts/run.sh: ended with $rc before the program started"
        exit 1
    fi
    sleep 1
done
echo "scripts/run.sh: the program started after $(took $t)"
sleep 3
kill -0 $pid || { echo "scripts/run.sh: the program ended by itself"; exit 1; }
kill -TERM $pid
rc=0
wait $pid || rc=$?
[ $rc -eq 0 ] || { echo "scripts/run.sh: the program ended with $rc on SIGTERM"; exit 1; }
echo "scripts/run.sh: passed, the program ended with 0 on SIGTERM"
'

# Twice: first as a minimal installation leaves the login (no LANG at all),
# then with the Russian locale a classroom PC has, set where a login takes it
# from. The second round finds the builds of the first in place.
rc=0
for locale in "" ru_RU.UTF-8; do
    if [ -n "$locale" ]; then
        echo "LANG=$locale" >"$root/etc/default/locale"
    fi
    step "the README commands as $user, LANG ${locale:-unset}"
    t=$SECONDS
    in_namespace "$self" --inside-namespace "$root" "$user" "$home" "$commands" || rc=$?
    echo "the README commands with LANG ${locale:-unset}: $(elapsed "$t"), exit status $rc"
    [ "$rc" -eq 0 ] || break
done

# The screen reader's check makes a PID namespace of its own, through a user
# namespace for an ordinary account, which the kernel refuses inside a
# chroot: ctest skipped it above. It runs here as root, on the build the test
# command made (77: skipped, with its reason, where Orca is not installed).
if [ "$rc" -eq 0 ]; then
    step "scripts/orca-check.sh as root on the build of $user"
    t=$SECONDS
    orca_rc=0
    in_namespace "$self" --inside-namespace "$root" root /root \
        "cd $home/zant-test && scripts/orca-check.sh" || orca_rc=$?
    echo "scripts/orca-check.sh: $(elapsed "$t"), exit status $orca_rc"
fi

# shellcheck disable=SC2016 # dpkg-query's own ${Version}
qt=$(chroot "$root" dpkg-query -W -f='${Version}\n' libqt6core6t64 libqt6core6 2>/dev/null | grep . | head -n 1 || true)
gxx=$(chroot "$root" /usr/bin/g++ -dumpfullversion 2>/dev/null || true)
# The three packages: zant-test and zant-test-teacher, and the seat's.
shopt -s nullglob
debs=("$clone"/build/package/zant-test_*.deb "$clone"/build/package/zant-test-teacher_*.deb
    "$clone"/build/package-seat/zant-test-seat_*.deb)
shopt -u nullglob
if [ "${#debs[@]}" -gt 0 ]; then
    out=$checkout/build/fresh-check/$dist
    mkdir -p "$out"
    rm -f "$out"/zant-test_*.deb "$out"/zant-test-teacher_*.deb "$out"/zant-test-seat_*.deb
    cp "${debs[@]}" "$out/"
    for deb in "${debs[@]}"; do
        echo "package: $out/$(basename "$deb")"
    done
fi

[ "${orca_rc:-0}" -eq 0 ] || [ "${orca_rc:-0}" -eq 77 ] ||
    fail "scripts/orca-check.sh as root failed (Qt ${qt:-?}, g++ ${gxx:-?})"
[ "$rc" -eq 0 ] || fail "the README commands as $user with LANG ${locale:-unset} failed (Qt ${qt:-?}, g++ ${gxx:-?})"
printf '\nfresh-check %s: PASSED as %s in %s (Qt %s, g++ %s, commit %s)\n' \
    "$dist" "$user" "$(elapsed "$started")" "${qt:-?}" "${gxx:-?}" "$head_commit"
