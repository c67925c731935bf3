#!/usr/bin/env bash
# The frame's steps are listed once, in platform/core/Engine.hpp, and
# docs/architecture.md quotes that list: fails when the quote and the list
# differ, and shows how.
set -euo pipefail
cd "$(dirname "$0")/.."
header=$(sed -n '/^\/\/ One frame (step), in this order:$/,/^\/\/ Every callback/p' platform/core/Engine.hpp |
  sed '1d;$d' | sed -E 's#^// ?##')
quote=$(sed -n '/^The steps of one frame, as/,$p' docs/architecture.md | awk '/^```$/ { n++; next } n == 1')
if [ -z "$header" ]; then
  echo "platform/core/Engine.hpp: the list after '// One frame (step), in this order:' is missing"
  exit 1
fi
if ! diff <(echo "$header") <(echo "$quote"); then
  echo "docs/architecture.md does not quote the frame's steps of platform/core/Engine.hpp (< header, > doc)"
  exit 1
fi
echo "the architecture doc quotes the frame's steps"
