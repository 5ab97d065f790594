#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks the installed program writes the build tree's report.
# Usage: InstallTest.sh BUILD_DIR BUILT_PROGRAM
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
build=$1 built=$2

DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/roundtrip >/dev/null
expect_files "$scratch/root/opt/roundtrip" bin/roundtrip share/man/man1/roundtrip.1 share/doc/roundtrip/README.md
expect_same_report "$scratch/root/opt/roundtrip/bin/roundtrip" "$built"

# A prefix alone, with no DESTDIR, works as well.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_same_report "$scratch/prefix/bin/roundtrip" "$built"
echo "installed program writes the build tree's report"
