# Sourced by the transfer benchmarks: a pyftpdlib server on a free loopback
# port serving $work/root, stopped by its PID when the script ends.
# Sets: here, work, port, url, cli.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TESSEL_BUILD:-$here/build/release}
cli=$build/tools/tessel-cli/tessel-cli
if [ ! -x "$cli" ]; then
    echo "no tessel-cli at $cli: build it first, e.g." >&2
    echo "  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target tessel-cli" >&2
    exit 1
fi
# In memory where there is room, so the disk's noise does not swamp the
# per-file work the clients do.
base=/tmp
[ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt 1048576 ] && base=/dev/shm
work=$(mktemp -d "$base/tessel-bench-XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root"
/usr/bin/python3 "$here/tests/support/pyftpd_server.py" "$work/root" bench bench-secret --parent $$ \
    > "$work/port" 2> /dev/null &
server_pid=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
port=$(head -1 "$work/port")
url="ftp://bench:bench-secret@127.0.0.1:$port"

# Prints the seconds a command takes (its output discarded; a failure ends the script).
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2> "$work/last-error" || { cat "$work/last-error" >&2; return 1; }
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }'
}

# The smaller of two numbers.
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
