#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb), as the tests' windows need one:
#     scripts/xvfb-run.sh [-a] [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]
# The options are those of xvfb-run that the tests use (-a is accepted and always in force). The
# server chooses its display number itself (-displayfd) and tells it when it is ready: xvfb-run -a
# looks for a free number by the lock files, and of several started at once two could take the
# same one, so that one command found no server that would let it in (a window test failing on a
# busy machine). The server takes only clients holding the run's cookie, on its local socket.
# The server keeps running as it is between clients (-noreset): by default it resets itself each
# time its last client leaves, and a client that connects during the reset is turned away. A test
# whose clients come one after another (a message box that shows while a helper polls the window
# tree, a player started twice) then failed now and then on a busy machine.
# Exits with the command's code; 1 when the server does not start, 2 on a wrong call.
set -euo pipefail
server_arguments=""
while [ $# -gt 0 ]; do
    case "$1" in
        -a) shift ;;
        -s)
            [ $# -ge 2 ] || { echo "xvfb-run.sh: -s needs the server's arguments" >&2; exit 2; }
            server_arguments="$2"
            shift 2
            ;;
        --) shift; break ;;
        -*) echo "xvfb-run.sh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: xvfb-run.sh [-a] [-s \"SERVER ARGUMENTS\"] COMMAND [ARGUMENTS...]" >&2; exit 2; }

folder="$(mktemp -d "${TMPDIR:-/tmp}/velto-xvfb.XXXXXX")"
server=""
finish() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server reads the cookies of its authority file as it starts, whatever display they name; the
# clients look theirs up by the display, so the cookie is written again for it once it is known.
cookie="$(mcookie)"
xauth -q -f "$folder/Xauthority" add :0 . "$cookie" 2>/dev/null
# shellcheck disable=SC2086 # the server's arguments are words, as xvfb-run takes them
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$folder/Xauthority" $server_arguments 3>"$folder/display" 2>"$folder/server.log" &
server=$!
for _ in $(seq 600); do
    [ -s "$folder/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
display="$(tr -dc '0-9' <"$folder/display" 2>/dev/null || true)"
if [ -z "$display" ]; then
    echo "xvfb-run.sh: the X server did not start:" >&2
    cat "$folder/server.log" >&2 || true
    exit 1
fi
xauth -q -f "$folder/Xauthority" add ":$display" . "$cookie" 2>/dev/null
status=0
DISPLAY=":$display" XAUTHORITY="$folder/Xauthority" "$@" || status=$?
exit "$status"
