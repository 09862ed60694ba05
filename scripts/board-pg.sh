#!/usr/bin/env bash
# A throw-away PostgreSQL 15 (Debian's postgresql-15) for the board's tests:
# a cluster in a fresh temporary folder, run by an unprivileged user (as
# root: the system user torvane-pg, made on first use; else the caller), on
# a unix socket in that private folder only (no TCP port at all), with the
# database "board" owned by the role "board". Nothing is written outside
# the folder, and the folder is removed when the cluster stops.
#
#   scripts/board-pg.sh run CMD [ARG...]
#       starts a cluster, runs CMD with TORVANE_BOARD_PG_URL set to its
#       postgresql:// URL (also printed on standard error), then stops and
#       removes the cluster, however CMD ends; exits with CMD's status.
#   scripts/board-pg.sh start
#       starts one and prints two shell assignments, TORVANE_BOARD_PG_URL=...
#       and TORVANE_BOARD_PG_DIR=... (eval them);
#   scripts/board-pg.sh stop DIR
#       stops the cluster in DIR and removes DIR.
#
# Any failure to start is an error (status 1), never a skip: a test that was
# asked to use PostgreSQL must not pass without it.
set -euo pipefail

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
PG_USER=torvane-pg
PORT=5432  # only names the socket file; the folder is private

die() {
    echo "board-pg: $*" >&2
    exit 1
}

as_owner() {
    # Runs a command as the cluster's owner, from the cluster's folder.
    local dir=$1
    shift
    if [ "$(id -u)" -eq 0 ]; then
        (cd "$dir" && runuser -u "$PG_USER" -- "$@")
    else
        (cd "$dir" && "$@")
    fi
}

start_cluster() {
    [ -x "$PGBIN/initdb" ] && [ -x "$PGBIN/pg_ctl" ] || die "PostgreSQL 15 is not installed in $PGBIN (scripts/install-deps.sh installs postgresql-15)"
    if [ "$(id -u)" -eq 0 ] && ! id -u "$PG_USER" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$PG_USER" ||
            id -u "$PG_USER" >/dev/null 2>&1 || die "cannot make the user $PG_USER"
    fi
    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/torvane-pg.XXXXXX")
    chmod 700 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown "$PG_USER:" "$dir"; fi
    if ! as_owner "$dir" "$PGBIN/initdb" -D "$dir/data" -U board --auth=trust -E UTF8 --locale=C --no-sync \
        >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        rm -rf "$dir"
        die "initdb failed"
    fi
    # No TCP at all; the socket lives in the private folder. A test cluster:
    # durability against a crash of the machine is not what is tested.
    if ! as_owner "$dir" "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -p $PORT -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
        start >/dev/null 2>&1; then
        cat "$dir/server.log" >&2 || true
        rm -rf "$dir"
        die "the server did not start"
    fi
    if ! as_owner "$dir" "$PGBIN/createdb" -h "$dir" -p "$PORT" -U board -O board board >/dev/null 2>&1; then
        stop_cluster "$dir"
        die "cannot make the database"
    fi
    URL="postgresql:///board?host=$dir&port=$PORT&user=board"
    DIR=$dir
}

stop_cluster() {
    local dir=$1
    case "$dir" in
    "${TMPDIR:-/tmp}"/torvane-pg.*) ;;
    *) die "not a cluster folder of this script: $dir" ;;
    esac
    [ -d "$dir/data" ] && as_owner "$dir" "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}

case "${1:-}" in
run)
    shift
    [ $# -gt 0 ] || die "run needs a command"
    start_cluster
    trap 'stop_cluster "$DIR"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    echo "board-pg: $URL" >&2
    status=0
    TORVANE_BOARD_PG_URL=$URL "$@" || status=$?
    exit "$status"
    ;;
start)
    start_cluster
    printf 'TORVANE_BOARD_PG_URL=%q\nTORVANE_BOARD_PG_DIR=%q\n' "$URL" "$DIR"
    ;;
stop)
    [ $# -eq 2 ] || die "stop needs the folder"
    stop_cluster "$2"
    ;;
*)
    sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
