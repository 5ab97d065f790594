#!/usr/bin/env bash
# Starts or ends the Wine session that a Windows build's tests run their programs in. A session's first
# program starts Wine's server and the session's own processes (services, devices, the desktop), which
# keep that program's standard error as theirs until the session ends: a test whose program was first
# would wait for its streams to end until then and would read whatever Wine wrote there, such as a
# client's error as the session's processes are stopped. So a keeper, Wine's cmd reading its commands
# from a FIFO, with /dev/null for its output, holds a session open from before the first test to after
# the last, and each test's program joins it; ending the keeper lets the session end on its own once no
# other program of its prefix is running, as another build's tests in the same prefix may be.
# Usage: WineSession.sh start|end FOLDER [LAUNCHER...]   (the launcher: env, Wine's settings, the loader)
# Exit status: 0 done; 1 when Wine could not keep a session open.
set -euo pipefail
# For running, which counts a zombie as gone: a keeper left to ctest, the first process of a container, is
# never reaped.
# shellcheck source=../../scripts/lib/setup.sh
source "$(dirname "$0")/../../scripts/lib/setup.sh"
action=$1 folder=$2
shift 2
fifo=$folder/keeper
record=$folder/keeper.pid
cmd='C:\windows\system32\cmd.exe'

# Tells a keeper left by an earlier start to leave, and waits for it, 30 s at most.
end_keeper() {
    [ -p "$fifo" ] || return 0
    local pid=""
    [ ! -f "$record" ] || pid=$(cat "$record")
    # Opened for reading too, so that the write never waits for a reader that has gone.
    printf 'exit\r\n' 1<>"$fifo"
    for _ in $(seq 300); do
        running "$pid" || break
        sleep 0.1
    done
    if running "$pid"; then
        echo "the keeper $pid did not leave its session" >&2
        return 1
    fi
    rm -f "$fifo" "$record"
}

case $action in
    end)
        end_keeper
        echo "The tests' Wine session is left to end"
        exit 0
        ;;
    start) ;;
    *)
        echo "usage: $0 start|end FOLDER [LAUNCHER...]" >&2
        exit 2
        ;;
esac

end_keeper
mkdir -p "$folder"
# A keeper that came as a session ended goes with it, so it is started again until one stays.
for attempt in 1 2 3; do
    rm -f "$fifo"
    mkfifo "$fifo"
    setsid "$@" "$cmd" <>"$fifo" >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$record"
    # A second program returns once the session's first has set it up.
    "$@" "$cmd" /c exit </dev/null >/dev/null 2>&1 || true
    if running "$pid"; then
        echo "The tests' Wine session is kept open by Wine's cmd, $pid"
        exit 0
    fi
    echo "attempt $attempt: the keeper ended with its session; starting another"
done
echo "Wine could not keep a session open for the tests" >&2
rm -f "$fifo" "$record"
exit 1
