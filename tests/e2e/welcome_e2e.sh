#!/usr/bin/env bash
# The first start of the installed program on a fresh data folder: the welcome window opens in
# its first-run mode beside the first browser window; closing it writes the onboarding marker,
# and the next start opens none. Ending the program with the last browser window is no closing.
set -uo pipefail
program=$1
out=${QOVI_E2E_OUT:-/tmp}
data=$(mktemp -d /tmp/qovi-welcome.XXXXXX)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME=$data
marker=$data/fr.qovi.browser/onboarded
. "$(dirname "$0")/offline_lists.sh"
. "$(dirname "$0")/find_window.sh"
seed_offline_lists "$data/fr.qovi.browser"
pid=""

fail() {
  echo "$*"
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  exit 1
}

start() {
  "$program" 2>>"$out/welcome-stderr.txt" &
  pid=$!
  browser=$(find_window 30 '^QOVI Browser$')
  [ -n "$browser" ] || fail "no browser window appeared"
}

find_welcome() {
  find_window "$1" '^Bienvenue — QOVI Browser$'
}

close_window() {
  wmctrl -i -c "$(printf '0x%x' "$1")"  # as the title-bar button does
}

ends_with_zero() {
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after its last browser window"
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
}

# 1. The last browser window closes while the welcome window is open.
start
welcome=$(find_welcome 30)
[ -n "$welcome" ] || fail "a fresh data folder opened no welcome window"
close_window "$browser"
ends_with_zero
[ -e "$marker" ] && fail "the program's end wrote the marker"

# 2. The user closes the welcome window.
start
welcome=$(find_welcome 30)
[ -n "$welcome" ] || fail "no welcome window at the second first-run start"
sleep 1
import -window root "$out/welcome-first-run.png" || true
close_window "$welcome"
for _ in $(seq 1 50); do [ -e "$marker" ] && break; sleep 0.1; done
[ "$(cat "$marker" 2>/dev/null)" = 1 ] || fail "closing the welcome window wrote no marker"
kill -0 "$pid" 2>/dev/null || fail "the browser ended with the welcome window"
close_window "$browser"
ends_with_zero

# 3. The next start opens the browser window only.
start
[ -z "$(find_welcome 3)" ] || fail "a welcome window opened although onboarding is done"
close_window "$browser"
ends_with_zero
echo "welcome window: first run, marker on closing, none at the next start"
