#!/bin/bash
# Stands in for the plan tools (installed as "claude" and "codex"): records
# its arguments (NUL-separated), standard input and folder under $HOME, then
# behaves as $HOME/mode says.
rec="$HOME/record"
: >"$rec.argv"
for a in "$@"; do printf '%s\0' "$a" >>"$rec.argv"; done
cat >"$rec.stdin"
pwd >"$rec.cwd"
stat -c %a . >"$rec.mode"
answer_file=
prev=
for a in "$@"; do
  [[ $prev == -o ]] && answer_file=$a
  prev=$a
done
mode=$(cat "$HOME/mode" 2>/dev/null || echo ok)
case $mode in
ok) echo "  $(basename "$0") answer  " ;;
echo) cat "$rec.stdin" ;;
file-then-fail) printf '  from the file\n' >"$answer_file"; echo "some failure" >&2; exit 1 ;;
empty-file) : >"$answer_file"; echo " from stdout " ;;
login) echo 'Error: please run /login' >&2; exit 1 ;;
auth) echo 'Authentication failed' >&2; exit 1 ;;
stdout-only-fail) echo 'plain failure on stdout'; exit 3 ;;
long) printf 'E%.0s' $(seq 700) >&2; printf 'T%.0s' $(seq 300) >&2; exit 2 ;;
sleep)
  sleep 1000 &
  echo $! >"$HOME/grandchild"
  sleep 1000
  ;;
esac
