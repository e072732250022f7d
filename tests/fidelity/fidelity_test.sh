#!/usr/bin/env bash
# What conversions keep, from outside: the real converter turns the real-world presentations of
# tests/fixtures/corpus/good into a scratch folder, and the fidelity comparison checks every count
# against fidelity.expected beside them (a source count that changed, or a conversion that keeps
# less than before, fails). No converted file may link to a file of the office host.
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
if "$build/bin/fidelity" --check "$fixtures/fidelity.expected" "$fixtures/good" "$scratch/out"; then
    echo "1 passed, 0 failed"
else
    "$build/bin/fidelity" "$fixtures/good" "$scratch/out" | sed -n '/| feature/,$p'
    echo "0 passed, 1 failed"; exit 1
fi
