#!/usr/bin/env bash
# Starts the Wine session of the prefix that the launcher names, for the tests' programs to join. The
# session's own processes (services, devices) start with its first program and hold that program's
# streams open until the session ends, so a test whose program started one would wait for its output to
# end as long as other tests kept the session going; here they start with a program of this script's,
# whose streams are /dev/null. Its server stays for 2 minutes after the last program leaves, rather than
# Wine's 3 s, longer than the tests that start no program in it take, so the session lasts the run and
# a test's program starts in a fraction of a second. A server already running for the prefix serves as
# it is.
# Usage: WineSession.sh WINESERVER LAUNCHER...   (the launcher: env, Wine's settings, wine)
# Exit status: 0 when a program ran in the session; 1 when Wine could not start one.
set -euo pipefail
wineserver=$1
shift
# The server takes the launcher's settings, its words but the last.
if "${@:1:$#-1}" "$wineserver" -p120 </dev/null >/dev/null 2>&1; then
    echo "Wine's server started for the tests, to stay 2 minutes after its last program"
else
    echo "Wine's server was running already, and serves the tests as it is"
fi
"$@" cmd.exe /c exit </dev/null >/dev/null 2>&1 || { echo "Wine could not start a program in its prefix" >&2; exit 1; }
echo "The session's own processes are running"
