#!/usr/bin/env bash
# Fails when a source file differs from what clang-format makes of it
# (.clang-format at the top of the tree).  Fix with:
#   tools/ci/check_format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/../.."

mapfile -t files < <(find GameEngine Linux_Game tests bench fuzz stress -name '*.h' -o -name '*.cpp' 2>/dev/null | sort)
if [[ "${1:-}" == --fix ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/check_format.$$; then
    grep -E '^[^ ].*: error:' /tmp/check_format.$$ | sed 's/: error:.*//' | sort -u | sed 's/^/check_format: not formatted: /'
    rm -f /tmp/check_format.$$
    exit 1
fi
rm -f /tmp/check_format.$$
echo "check_format: ${#files[@]} files formatted"
