#!/usr/bin/env bash
# What conversions keep, from outside: the real converter turns the real-world presentations of
# tests/fixtures/corpus/good and the project's own decks of tests/fixtures/decks into a scratch
# folder, and the fidelity comparison checks every count against the fidelity.expected of each
# (a source count that changed, or a conversion that keeps less than before, fails). Afterwards
# the hosts' profiles must keep no file of the documents.
# Usage: fidelity_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
fixtures=$(cd "$2/tests/fixtures" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The hosts' profiles live in the build folder, shared with the engine tests.
export XDG_CACHE_HOME=$build/engine-test-cache
passed=0 failed=0

check_folder() { # check_folder SOURCES EXPECTED: converts SOURCES and checks the counts
    local out=$scratch/$(basename "$1")
    if ! "$build/bin/deckcvt" "/P:Source=$1/*.ppt?;Target=$out;PureConsole=True;ThreadsCount=2" > "$out.log" 2>&1; then
        echo "[FAIL] converting $1 failed"; cat "$out.log"
        failed=$((failed + 1)); return
    fi
    if "$build/bin/fidelity" --check "$2" "$1" "$out"; then
        passed=$((passed + 1))
    else
        "$build/bin/fidelity" "$1" "$out" | sed -n '/| feature/,$p'
        failed=$((failed + 1))
    fi
}
check_folder "$fixtures/corpus/good" "$fixtures/corpus/fidelity.expected"
check_folder "$fixtures/decks" "$fixtures/decks/fidelity.expected"

left=$(find "$XDG_CACHE_HOME"/slidewright/office-profile-*/user/gallery -type f ! -name '*.thm' ! -name '*.sdv' 2>/dev/null)
if [ -z "$left" ]; then
    passed=$((passed + 1))
else
    echo "[FAIL] files of the documents stayed in the hosts' profiles:"; echo "$left"
    failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
