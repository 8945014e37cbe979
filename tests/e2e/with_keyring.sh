#!/usr/bin/env bash
# Runs a command against a gnome-keyring of its own: a private D-Bus session whose default
# keyring is a throwaway one, unlocked and without a password, in a fresh data folder.
set -euo pipefail
work=$(mktemp -d /tmp/qovi-keyring.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 -p "$work/data/keyrings" "$work/run"
printf throwaway >"$work/data/keyrings/default"
printf '[keyring]\ndisplay-name=throwaway\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
  >"$work/data/keyrings/throwaway.keyring"

export HOME=$work XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
dbus-run-session -- bash -c '
  gnome-keyring-daemon --start --components=secrets >/dev/null
  exec "$@"' _ "$@"
