#!/bin/sh
# Regenerates the reference table and fails when it differs from the committed one.
# Usage: check_oracle.sh NODE OUTPUT
set -eu
cd "$(dirname "$0")"
if [ ! -d node_modules/urlpattern-polyfill ]; then
  echo "urlpattern-polyfill is not installed (scripts/setup installs it): skipped"
  exit 77
fi
"$1" oracle.mjs > "$2"
if ! cmp -s "$2" expected.json; then
  echo "expected.json is stale: regenerate it with 'node oracle.mjs > expected.json'"
  diff "$2" expected.json | head -40
  exit 1
fi
echo "reference table is current"
