#!/usr/bin/env bash
# The fidelity table of a folder of presentations: converts it with deckcvt (two workers) and with
# plain `soffice --headless --convert-to`, each into a scratch folder, then prints what each source
# holds beside what both conversions kept (build/bin/fidelity).
# Usage: bench/fidelity-table.sh [SOURCES] (default: tests/fixtures/corpus/good)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sources=$(cd "${1:-$root/tests/fixtures/corpus/good}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
shopt -s nullglob nocaseglob

"$root/build/bin/deckcvt" "/P:Source=$sources/*.ppt?;Target=$scratch/ours;PureConsole=True;ThreadsCount=2" > "$scratch/ours.log"
office=(soffice "-env:UserInstallation=file://$scratch/profile" --headless)
binary=("$sources"/*.ppt) openxml=("$sources"/*.pptx "$sources"/*.pptm)
[ ${#binary[@]} -eq 0 ] || "${office[@]}" --convert-to pptx --outdir "$scratch/soffice" "${binary[@]}" > /dev/null 2>&1
[ ${#openxml[@]} -eq 0 ] || "${office[@]}" --convert-to ppt --outdir "$scratch/soffice" "${openxml[@]}" > /dev/null 2>&1
"$root/build/bin/fidelity" "$sources" "$scratch/ours" "$scratch/soffice"
