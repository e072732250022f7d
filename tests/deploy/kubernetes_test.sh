#!/usr/bin/env bash
# The Kubernetes example against the Kubernetes API schemas: the schema package and its
# validator come from the npm registry, installed here into the build folder at the versions
# package-lock.json fixes. A copy with a value of the wrong type must be refused, so the
# validator is seen to validate.
# Usage: kubernetes_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
here=$source/tests/deploy
manifest=$source/deploy/kubernetes/deckcvt-indexed-job.yaml
containerfile=$source/deploy/container/Containerfile

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "SKIPPED: Node.js and npm are not installed, so the Kubernetes schemas cannot be loaded"
    exit 0
fi
tools=$build/kubernetes-schemas
if ! cmp -s "$here/package-lock.json" "$tools/package-lock.json" || [ ! -d "$tools/node_modules" ]; then
    rm -rf "$tools" && mkdir -p "$tools" && cp "$here/package.json" "$here/package-lock.json" "$tools/" &&
        (cd "$tools" && npm ci --no-audit --no-fund --loglevel=error) ||
        { echo "FAILED: the schema package could not be installed"; rm -rf "$tools"; exit 1; }
fi
cp "$here/validate_manifest.mjs" "$tools/"

passed=0 failed=0
if output=$(node "$tools/validate_manifest.mjs" "$manifest" "$containerfile" 2>&1); then
    echo "[ OK ] the Job manifest validates"; passed=$((passed + 1))
else
    echo "[FAIL] the Job manifest validates"; echo "$output" | sed 's/^/       /'; failed=$((failed + 1))
fi
broken=$(mktemp --suffix=.yaml)
trap 'rm -f "$broken"' EXIT
sed 's/fsGroup: 10001/fsGroup: "10001"/' "$manifest" >"$broken"
output=$(node "$tools/validate_manifest.mjs" "$broken" "$containerfile" 2>&1)
if [ $? -eq 1 ] && grep -q 'fsGroup must be integer' <<<"$output"; then
    echo "[ OK ] a manifest with a text where the schema wants a number is refused"; passed=$((passed + 1))
else
    echo "[FAIL] a manifest with a text where the schema wants a number is refused"
    echo "$output" | sed 's/^/       /'; failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
