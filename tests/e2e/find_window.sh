# Sourced by the tests that look for the program's windows. xdotool gives up on the whole search
# when any window on the display vanishes while it reads it (BadWindow), as GTK's short-lived
# surfaces do at start-up; so the search is asked again until the deadline instead of once.
find_window() {
  local seconds=$1 title=$2 id
  local end=$((SECONDS + seconds))
  while :; do
    id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}
