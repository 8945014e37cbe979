#!/usr/bin/env bash
# The installed program as a user meets it: it starts, shows its first window, and ends with
# status 0 when the user closes the last browser window.
set -uo pipefail
program=$1
out=${QOVI_E2E_OUT:-/tmp}

# Without a display the start fails with the start-up line and status 101.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>"$out/program-nodisplay.txt"
status=$?
if [ "$status" -ne 101 ] || ! grep -q '^erreur au lancement de QOVI Browser: ' "$out/program-nodisplay.txt"; then
  echo "without a display: status $status, expected 101 and the start-up line"
  cat "$out/program-nodisplay.txt"; exit 1
fi

# An onboarded user: no welcome window (its title also holds "QOVI Browser").
data_dir=${XDG_DATA_HOME:-$HOME/.local/share}/fr.qovi.browser
mkdir -p "$data_dir" && printf 1 >"$data_dir/onboarded"
. "$(dirname "$0")/offline_lists.sh"
. "$(dirname "$0")/find_window.sh"
seed_offline_lists "$data_dir"

"$program" 2>"$out/program-stderr.txt" &
pid=$!
window=$(find_window 30 '^QOVI Browser$')
if [ -z "$window" ]; then
  echo "no browser window appeared"; kill "$pid"; exit 1
fi
sleep 2
import -window root "$out/program-first-window.png" || true

wmctrl -c 'QOVI Browser'
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end after its last window closed"; kill -9 "$pid"; exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0"; cat "$out/program-stderr.txt"; exit 1
fi
echo "the program ended with status 0"
