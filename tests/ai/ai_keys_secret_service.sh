#!/usr/bin/env bash
# Runs inside dbus-run-session: starts an unlocked gnome-keyring of its own,
# stores AI keys through AIClient and checks them with secret-tool.
set -euo pipefail
probe=$1
work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/quirn"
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
lookup() { secret-tool lookup server org.quirn.Quirn user "$1" 2>/dev/null || true; }

"$probe" "$work/quirn" set anthropic $' sk-x\n'
[[ $(lookup ai.anthropic) == 'sk-x' ]] || fail "stored key should be trimmed: '$(lookup ai.anthropic)'"
[[ $("$probe" "$work/quirn" ready anthropic) == ready ]] || fail "a stored key makes the provider ready"
"$probe" "$work/quirn" set anthropic 'sk-y'
[[ $(secret-tool search --all server org.quirn.Quirn user ai.anthropic 2>&1 | grep -c '^secret = ') == 1 ]] ||
  fail "a new key replaces the old item"
"$probe" "$work/quirn" set anthropic ''
[[ -z $(lookup ai.anthropic) ]] || fail "cleared key should read back empty"
[[ $("$probe" "$work/quirn" ready anthropic) == 'not ready' ]] || fail "a cleared key makes the provider not ready"
if grep -rq 'sk-x\|sk-y' "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/quirn"; then fail "a key reached a file"; fi
echo "AI keys over Secret Service: ok"
