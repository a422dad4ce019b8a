#!/usr/bin/env bash
# non-ansi-folder.sh <bin dir> <private key>: under Wine, a package in a folder named "Łódź_日本"
# (outside every ANSI code page) is signed whole by updeck-sign.exe and run by updeck-cli.exe
# from inside it; then a changed listed file makes updeck-cli refuse it, naming the file.
set -eu
bin=$1 key=$2
command -v wine >/dev/null || { echo "wine is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/Łódź_日本"
mkdir -p "$dir"
cp "$bin/updeck-cli.exe" "$bin/updeck-sign.exe" "$bin/TestPlugin.dll" "$dir/"
printf 'init=1\nname=Hub\nbin=1\nbinVersion=1.10.0.0\ndev=1\ndevVersion=1.10.0.0\n' > "$dir/TestPlugin.answers"
printf 'PackageVersion=1.10\r\n' > "$dir/config.ini"
cd "$dir"

fail() { echo "FAIL: $1"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }
wine ./updeck-sign.exe sign "Z:$key" "Z:$dir" > "$work/out" 2> "$work/err" || fail "updeck-sign could not sign the package"
grep -q '^UpdeckFile=[0-9a-f]* TestPlugin.dll' config.ini || fail "the plug-in is not listed"

status=0
wine ./updeck-cli.exe > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 0 ] || fail "updeck-cli exited with $status on the signed package"
grep -q 'Up to date' "$work/out" || fail "no survey"
grep -q '^init ' TestPlugin.calls || fail "the plug-in was not initialised"

printf 'dev=0\n' >> TestPlugin.answers
status=0
wine ./updeck-cli.exe > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 2 ] || fail "updeck-cli exited with $status on a changed package"
grep -q 'TestPlugin.answers' "$work/err" || fail "the changed file is not named"
echo "ok"
