#!/usr/bin/env bash
# Runs the kids-mode end-to-end tests (inside scripts/e2e-session's desktop) against a
# gnome-keyring of their own whose default keyring is an unlocked throwaway one, so storing the
# PIN never waits for a prompt.
set -euo pipefail
tests=$1
work=$(mktemp -d /tmp/qovi-kids-keyring.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 -p "$work/data/keyrings" "$work/run"
printf throwaway >"$work/data/keyrings/default"
printf '[keyring]\ndisplay-name=throwaway\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
  >"$work/data/keyrings/throwaway.keyring"

export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
dbus-run-session -- bash -c '
  gnome-keyring-daemon --start --components=secrets >/dev/null
  exec "$1"' _ "$tests"
