#!/usr/bin/env bash
# A local Firebird server for the server-mode tests. Run as root.
#   fbserver.sh start <engine-root> <state-dir> [port]   prints the server's pid
#   fbserver.sh stop <state-dir>
# Passwords: KADRELIO_ADMIN_PASSWORD (SYSDBA, default masterke), KADRELIO_APP_PASSWORD (KADREX21, default kadrex21).
# The server keeps everything in the state folder: its engine root (root/), its own security database
# (security/) and lock folder (lock/), the databases (db/) and its log. It shares no file with a system
# server or with embedded programs, so it runs beside them.
set -euo pipefail

fb_user=firebird
fb_server=/usr/sbin/firebird
fb_log=/var/log/firebird/firebird3.0.log

die() { echo "fbserver: $*" >&2; exit 1; }
note() { echo "fbserver: $*" >&2; }
usage() {
    echo "usage: $0 start <engine-root> <state-dir> [port] | stop <state-dir>" >&2
    exit 2
}

as_fb() { setpriv --reuid="$fb_user" --regid="$fb_user" --init-groups "$@"; }

# True when the pid runs the Firebird server (guards against a reused pid).
is_server() {
    local pid=$1
    [[ "$pid" =~ ^[0-9]+$ ]] && [ -e "/proc/$pid" ] &&
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$fb_server" ]
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop_server() {
    local state=$1 pidfile="$1/server.pid" pid i
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile" 2>/dev/null || true)
    if is_server "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 100; i++)); do
            is_server "$pid" || break
            sleep 0.1
        done
        if is_server "$pid"; then
            note "server $pid did not stop on TERM, killing it"
            kill -KILL "$pid" 2>/dev/null || true
            for ((i = 0; i < 50; i++)); do
                is_server "$pid" || break
                sleep 0.1
            done
        fi
        is_server "$pid" && die "server $pid is still running"
    fi
    rm -f "$pidfile"
}

# Quote a value as an SQL string literal.
sql_str() { printf "'%s'" "${1//\'/\'\'}"; }

# An embedded run as root may create the engine's log root-owned: give it back to the server's user.
fix_log_file() {
    if [ -d "$(dirname "$fb_log")" ]; then
        [ -e "$fb_log" ] || install -o "$fb_user" -g "$fb_user" -m 0660 /dev/null "$fb_log"
        chown "$fb_user:$fb_user" "$fb_log"
        chmod 0660 "$fb_log"
    fi
}

start_server() {
    local engine=$1 state=$2 port=$3
    [ "$(id -u)" -eq 0 ] || die "start must run as root"
    if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then die "bad port: $port"; fi
    id "$fb_user" >/dev/null 2>&1 || die "no user $fb_user (is firebird3.0-server installed?)"
    [ -x "$fb_server" ] || die "$fb_server not found"
    [ -f "$engine/firebird.conf" ] || die "no firebird.conf in $engine"
    local engine_abs
    engine_abs=$(cd "$engine" && pwd)
    engine=$(cd "$engine" && pwd -P)
    mkdir -p "$state"
    state=$(cd "$state" && pwd -P)
    as_fb test -x "$state" ||
        die "user $fb_user cannot reach $state: put the state folder where $fb_user can traverse the path"

    stop_server "$state"
    port_open "$port" && die "port $port on 127.0.0.1 is already in use"

    # The server root: a real copy of the engine root, its own network settings and security database.
    local root="$state/root" sec_dir="$state/security" lock="$state/lock"
    local sec_db="$sec_dir/security3.fdb"
    rm -rf "$root" "$sec_dir" "$lock"
    cp -rL "$engine" "$root"
    chmod -R u=rwX,go=rX "$root"
    chmod 0755 "$state"

    # Keep the engine root's UDF folders when the server's user can read them; else use the copy.
    local udf_line udf_dirs="" d rel f ok
    udf_line=$(grep -E '^[[:space:]]*UdfAccess[[:space:]]*=' "$engine/firebird.conf" | tail -n 1 || true)
    if [ -n "$udf_line" ]; then
        local value=${udf_line#*=}
        value=$(echo "$value" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')
        if [[ "$value" =~ ^[Rr]estrict[[:space:]]+(.*)$ ]]; then
            local parts
            IFS=';' read -ra parts <<<"${BASH_REMATCH[1]}"
            for d in "${parts[@]}"; do
                d=$(echo "$d" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')
                [ -n "$d" ] || continue
                ok=1
                as_fb test -x "$d" -a -r "$d" 2>/dev/null || ok=0
                if [ $ok = 1 ]; then
                    for f in "$d"/*.so; do
                        [ -e "$f" ] || continue
                        as_fb test -r "$f" || ok=0
                    done
                fi
                if [ $ok = 0 ]; then
                    rel=""
                    case "$d" in
                    "$engine"/*) rel=${d#"$engine"/} ;;
                    "$engine_abs"/*) rel=${d#"$engine_abs"/} ;;
                    esac
                    case "$rel" in
                    ?*)
                        note "user $fb_user cannot read $d: UdfAccess uses the copy $root/$rel"
                        d="$root/$rel"
                        ;;
                    *) note "warning: user $fb_user cannot read UDF folder $d" ;;
                    esac
                fi
                udf_dirs+="${udf_dirs:+;}$d"
            done
            udf_line="UdfAccess = Restrict $udf_dirs"
        fi
    fi
    {
        grep -v -E '^[[:space:]]*(UdfAccess|RemoteBindAddress|RemoteServicePort|SecurityDatabase)[[:space:]]*=' \
            "$engine/firebird.conf" || true
        [ -z "$udf_line" ] || echo "$udf_line"
        echo "RemoteBindAddress = 127.0.0.1"
        echo "RemoteServicePort = $port"
        echo "SecurityDatabase = $sec_db"
    } >"$root/firebird.conf.new"
    mv "$root/firebird.conf.new" "$root/firebird.conf"
    chmod 0644 "$root/firebird.conf"

    # The server's own lock folder and security database, private to its user. The users are set by an
    # embedded run as that user while no server has the database open.
    install -d -o "$fb_user" -g "$fb_user" -m 0700 "$sec_dir" "$lock"
    fix_log_file
    local admin_pw=${KADRELIO_ADMIN_PASSWORD:-masterke} app_pw=${KADRELIO_APP_PASSWORD:-kadrex21} out
    if ! out=$(printf '%s\n' \
        "create database $(sql_str "$sec_db");" \
        "create user SYSDBA password $(sql_str "$admin_pw");" \
        "create user KADREX21 password $(sql_str "$app_pw");" \
        "commit;" |
        as_fb env -u ISC_USER -u ISC_PASSWORD FIREBIRD="$root" FIREBIRD_LOCK="$lock" \
            isql-fb -q -b -user SYSDBA 2>&1) || [ -n "$out" ]; then
        die "creating the security database $sec_db failed: $out"
    fi

    # Databases: writable by root and by the server.
    mkdir -p "$state/db"
    chgrp "$fb_user" "$state/db"
    chmod 2770 "$state/db"

    local log="$state/server.log" pid i
    : >"$log"
    chgrp "$fb_user" "$log"
    chmod 0664 "$log"
    setpriv --reuid="$fb_user" --regid="$fb_user" --init-groups \
        env -u FIREBIRD_TMP -u FIREBIRD_MSG -u ISC_USER -u ISC_PASSWORD \
        HOME=/var/lib/firebird FIREBIRD="$root" FIREBIRD_LOCK="$lock" "$fb_server" </dev/null >>"$log" 2>&1 &
    pid=$!
    echo "$pid" >"$state/server.pid"
    for ((i = 0; i < 100; i++)); do
        # Gone or a zombie: no exe link.
        readlink "/proc/$pid/exe" >/dev/null 2>&1 || break
        if port_open "$port"; then
            is_server "$pid" || break
            echo "$pid"
            return 0
        fi
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$state/server.pid"
    {
        echo "fbserver: the server did not come up on 127.0.0.1:$port"
        echo "--- $log"
        tail -n 30 "$log"
        echo "--- $fb_log"
        tail -n 30 "$fb_log" 2>/dev/null || true
    } >&2
    exit 1
}

case "${1:-}" in
start)
    if [ $# -lt 3 ] || [ $# -gt 4 ]; then usage; fi
    start_server "$2" "$3" "${4:-3050}"
    ;;
stop)
    [ $# -eq 2 ] || usage
    [ -d "$2" ] || exit 0
    stop_server "$(cd "$2" && pwd -P)"
    ;;
*) usage ;;
esac
