# Sourced by the tests that start the installed program: cached filter and kids lists in the data
# folder, so that a fresh profile fetches nothing from the internet (these machines reach none).
seed_offline_lists() {
  local dir=$1
  mkdir -p "$dir/adblock" "$dir/kidfilter"
  chmod 700 "$dir"
  [ -s "$dir/adblock/easylist.txt" ] || printf '! liste de test\n' >"$dir/adblock/easylist.txt"
  for list in porn violence gambling; do
    [ -s "$dir/kidfilter/$list.txt" ] || printf '# liste de test\n' >"$dir/kidfilter/$list.txt"
  done
}
