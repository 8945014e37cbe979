#!/usr/bin/env bash
# Runs the credential-store tests against a gnome-keyring of their own: a private D-Bus session
# whose default keyring is an unlocked throwaway one, then once more with no session bus at all.
set -euo pipefail
tests=$1
work=$(mktemp -d /tmp/qovi-keyring.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 -p "$work/data/keyrings" "$work/run"
printf throwaway >"$work/data/keyrings/default"
printf '[keyring]\ndisplay-name=throwaway\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
  >"$work/data/keyrings/throwaway.keyring"

export HOME=$work XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
dbus-run-session -- bash -c '
  gnome-keyring-daemon --start --components=secrets >/dev/null
  exec "$1" --gtest_filter=-NoService*' _ "$tests"
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus "$tests" --gtest_filter='NoService*'
