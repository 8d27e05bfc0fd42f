#!/usr/bin/env bash
# Installs the MCP SDK test client into the build folder from the committed
# lock file. Quick when the installed copy already matches the lock file.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: mcp_server.sh <build-dir>}
src="$top/tests/mcp_server/client"
dest="$build/tests/mcp_server/client"
mkdir -p "$dest"
stamp="$dest/node_modules/.quirn-lock-stamp"
if [[ -f "$stamp" ]] && cmp -s "$stamp" "$src/package-lock.json" \
   && cmp -s "$dest/package.json" "$src/package.json"; then
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
(cd "$dest" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cp "$src/package-lock.json" "$stamp"
