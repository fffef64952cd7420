#!/usr/bin/env bash
# The classroom server's round trips on a private PostgreSQL cluster of its
# own (a temporary folder, a free port, its own socket folder; as root the
# server runs as the postgres account): one seat's press over the local
# socket beside a bare SELECT 1, 30 seats at one press a second, and a burst
# of 30 presses within 10 ms. Figures are printed, never judged; the targets
# are in docs/PERFORMANCE.md. Every answer pressed is counted on the server
# afterwards.
#
#   bench/server.sh            (PRESSES=2000 SECONDS=10 by default)
#
# Needs: postgresql, libpq-dev (apt-get install), and what the build needs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
presses=${PRESSES:-2000}
seconds=${SECONDS_STEADY:-10}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$bin" ] && [ -x "$bin/initdb" ] || { echo "bench/server.sh: no PostgreSQL server installed" >&2; exit 2; }

cmake --preset bench >/dev/null
cmake --build --preset bench -j "${JOBS:-6}" --target zant-bench-server zant-test-setup zant-test-results >/dev/null

work=$(mktemp -d /tmp/zant-bench-pg.XXXXXX)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$work"
    as_server=(setpriv --reuid=postgres --regid=postgres --clear-groups)
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
stop() {
    "${as_server[@]}" "$bin/pg_ctl" -D "$work/data" -m fast -w -t 30 stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT
"${as_server[@]}" "$bin/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
"${as_server[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/log" -w -t 60 \
    -o "-k $work -p $port -c listen_addresses=''" start >/dev/null

super="host=$work port=$port user=postgres"
seat=$(printf 'bench1\n12345\n999\n' | "$build/apps/zant-test-setup" --create-server "$super" \
    | tail -1 | sed 's/^server: //')
"$build/apps/zant-test-results" --server "$super dbname=zant_test" --open >/dev/null

echo "PostgreSQL $("$bin/postgres" --version | awk '{print $3}'), local socket, $(nproc) cores"
"$build/bench/zant-bench-server" "$seat" bench1 "$presses" "$seconds"
echo "answers committed on the server: $(psql -X -At -h "$work" -p "$port" -U postgres -d zant_test \
    -c 'SELECT count(*) FROM zant.answer')"
