#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop needs of
# it: the programs, a valid desktop entry whose Exec and Icon are there.
#   check_install.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
prefix=$2/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "check_install: $*" >&2; exit 1; }
for p in quirn quirn-mcp quirn-extract; do
  [[ -x "$prefix/bin/$p" ]] || fail "bin/$p is not installed"
done
entry="$prefix/share/applications/quirn.desktop"
[[ -f "$entry" ]] || fail "the desktop entry is not installed"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"

# The entry's own Exec, not its actions'.
exec_program=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x "$prefix/bin/$exec_program" ]] || fail "Exec names $exec_program, which is not installed"
[[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "Icon names $icon, not in the hicolor theme"
service="$prefix/share/dbus-1/services/org.quirn.Quirn.Application.service"
[[ -f "$service" ]] || fail "the bus's service file is not installed"
grep -q '^Name=org.quirn.Quirn.Application$' "$service" || fail "the service file names another bus name"
# The extractor loads its PDF and picture readers from where they were installed.
fixture="$(dirname "$0")/../fixtures/attachments/text.pdf"
read=$("$prefix/bin/quirn-extract" "$fixture") || fail "the installed quirn-extract failed on a PDF"
grep -q "Minutes of the harbour board" <<<"$read" || fail "the installed quirn-extract read no words from a PDF"
echo "check_install: installed and valid under $prefix"
