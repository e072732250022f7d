#!/usr/bin/env bash
# What conversions keep, from outside: the real converter turns the real-world presentations of
# tests/fixtures/corpus/good into a scratch folder, and the fidelity comparison checks every count
# against fidelity.expected beside them (a source count that changed, or a conversion that keeps
# less than before, fails), and the hosts' profiles keep no file of the documents afterwards.
# Usage: fidelity_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
fixtures=$(cd "$2/tests/fixtures/corpus" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The hosts' profiles live in the build folder, shared with the engine tests.
export XDG_CACHE_HOME=$build/engine-test-cache

"$build/bin/deckcvt" "/P:Source=$fixtures/good/*.ppt?;Target=$scratch/out;PureConsole=True;ThreadsCount=2" \
    > "$scratch/run.log" 2>&1
status=$?
if [ $status -ne 0 ]; then
    echo "[FAIL] the conversion run ended with status $status"; cat "$scratch/run.log"
    echo "0 passed, 1 failed"; exit 1
fi
passed=0 failed=0
if "$build/bin/fidelity" --check "$fixtures/fidelity.expected" "$fixtures/good" "$scratch/out"; then
    passed=$((passed + 1))
else
    "$build/bin/fidelity" "$fixtures/good" "$scratch/out" | sed -n '/| feature/,$p'
    failed=$((failed + 1))
fi
# The hosts have ended: their profiles keep no file a document brought (a ".ppt"'s sounds).
left=$(find "$XDG_CACHE_HOME"/slidewright/office-profile-*/user/gallery -type f ! -name '*.thm' ! -name '*.sdv' 2>/dev/null)
if [ -z "$left" ]; then
    passed=$((passed + 1))
else
    echo "[FAIL] files of the documents stayed in the hosts' profiles:"; echo "$left"
    failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
