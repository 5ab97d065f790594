#!/usr/bin/env bash
# Checks the zip's README.txt as scripts/windows-readme.sh makes it: no placeholder is left in it, and of
# the commands it gives in "Running it", each Command Prompt command runs as written under Wine's cmd in
# the program's folder, ending with status 0 and the whole report, and each PowerShell command names the
# program as .\roundtrip.exe, as PowerShell runs nothing from the current folder otherwise, and takes no
# input through "<", which PowerShell does not have.
# Usage: WindowsReadmeTest.sh README_SCRIPT PROGRAM_FOLDER WINE_COMMAND...
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
readme=$scratch/README.txt folder=$2
"$1" 1.0.0 x64 >"$readme" || fail "$1 could not make README.txt"
shift 2
! grep -n '@[A-Z_]*@' "$readme" || fail "README.txt keeps a placeholder (above)"

# The indented lines of the section, without Windows' line ends, each after the shell that the paragraph
# before it names last ("PowerShell" or "Command Prompt"; "none" when it names neither) and a tab.
mapfile -t commands < <(tr -d '\r' <"$readme" | awk '
    function last(text, name,    at, found) {
        found = 0
        while ((at = index(text, name)) > 0) { found += at; text = substr(text, at + 1) }
        return found
    }
    /^Running it$/ { on = 1; next }
    on && /^[A-Z][a-z ]+$/ { on = 0 }
    !on { next }
    /^    [^ ]/ {
        shell = "none"
        if (last(paragraph, "PowerShell") > last(paragraph, "Command Prompt")) shell = "PowerShell"
        else if (last(paragraph, "Command Prompt") > 0) shell = "Command Prompt"
        print shell "\t" substr($0, 5)
        next
    }
    /^$/ { blank = 1; next }
    { paragraph = blank ? $0 : paragraph " " $0; blank = 0 }')
[ "${#commands[@]}" -gt 0 ] || fail "$readme gives no command under \"Running it\""

cmd_count=0 powershell_count=0
for entry in "${commands[@]}"; do
    shell=${entry%%$'\t'*} command=${entry#*$'\t'}
    [ "$shell" != none ] || fail "the command \"$command\" follows no paragraph naming its shell"
    if [ "$shell" = PowerShell ]; then
        powershell_count=$((powershell_count + 1))
        [[ "$command" != *'<'* ]] || fail "the PowerShell command \"$command\" takes input through <"
        [[ "$command" == *'.\roundtrip.exe'* ]] || fail "the PowerShell command \"$command\" does not name .\\roundtrip.exe"
        echo "PowerShell: $command"
        continue
    fi
    cmd_count=$((cmd_count + 1))
    [[ "$command" == roundtrip* ]] || fail "the Command Prompt command \"$command\" does not start the program"
    status=0
    report=$(cd "$folder" && "$@" cmd /c "$command" </dev/null 2>"$scratch/error") || status=$?
    [ "$status" -eq 0 ] || fail "\"$command\" under Wine's cmd ended with $status: $(cat "$scratch/error")"
    case "$report" in
        UCL-Version:*"Press Enter to exit"*) echo "Command Prompt: $command runs and writes the report" ;;
        *) fail "\"$command\" under Wine's cmd wrote no whole report: $report" ;;
    esac
done
[ "$cmd_count" -gt 0 ] || fail "$readme gives no Command Prompt command"
[ "$powershell_count" -gt 0 ] || fail "$readme gives no PowerShell command"
