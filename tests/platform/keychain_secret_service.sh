#!/usr/bin/env bash
# Runs inside dbus-run-session: starts an unlocked gnome-keyring of its own,
# drives Keychain through the probe and checks each step with secret-tool.
set -euo pipefail
probe=$1
work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QUIRN_KEYCHAIN_BACKEND

printf 'test-login' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
keyring=$!
trap 'kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null; rm -rf "$work"' EXIT

for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done

fail() { echo "FAIL: $*" >&2; exit 1; }
items() { secret-tool search --all server org.quirn.Quirn user "$1" 2>&1 || true; }

"$probe" save acct-1 'first secret'
"$probe" save acct-1 'second secret'
found=$(items acct-1)
[[ $(grep -c '^secret = ' <<<"$found") == 1 ]] || fail "saving twice should leave one item: $found"
grep -qx 'secret = second secret' <<<"$found" || fail "item should hold the second value: $found"
[[ $(secret-tool lookup server org.quirn.Quirn user acct-1) == 'second secret' ]] || fail "lookup"
[[ $("$probe" read acct-1) == 'second secret' ]] || fail "read back through Keychain"

"$probe" save acct-1.oauth '{"accessToken":"a"}'
[[ $("$probe" read acct-1.oauth) == '{"accessToken":"a"}' ]] || fail "second item"

"$probe" delete acct-1
[[ -z $(items acct-1) ]] || fail "item should be gone after delete"
if "$probe" read acct-1; then fail "read after delete should give nothing"; fi
"$probe" delete never-written
[[ -n $(items acct-1.oauth) ]] || fail "the other item must stay"
# Stored key by key without waiting: the reads asked for next see the last.
[[ $("$probe" typed acct-2 'sk-typed') == $'sk-typed\nsk-typed' ]] || fail "a read overtook the writes before it"
[[ $(secret-tool lookup server org.quirn.Quirn user acct-2) == 'sk-typed' ]] || fail "the last write should win"
[[ $(grep -c '^secret = ' <<<"$(items acct-2)") == 1 ]] || fail "writes without waiting should leave one item"
echo "keychain over Secret Service: ok"
