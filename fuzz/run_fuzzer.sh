#!/usr/bin/env bash
# One bounded fuzz run: seeds made from the documents into a temporary directory, then the
# fuzzer for $WSREAD_FUZZ_SECONDS (15 by default). The corpus it grows stays beside the
# findings, so later runs in the same build go on from it. Any finding fails the run and is
# kept in the findings directory; turn it into a regression input by copying it into
# regressions/ under a name that says what it shows.
set -euo pipefail
if [ $# -lt 5 ]; then
    echo "usage: run_fuzzer.sh FUZZER REPLAY DICT REGRESSIONS FINDINGS [SEED_DIR...]" >&2
    exit 2
fi
fuzzer=$1 replay=$2 dict=$3 regressions=$4 findings=$5
shift 5
seconds=${WSREAD_FUZZ_SECONDS:-15}
name=$(basename "$fuzzer")

work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus=$findings/../corpus/$name
mkdir -p "$corpus" "$findings"

documents=()
for dir in "$@"; do
    [ -d "$dir" ] || continue
    while IFS= read -r -d '' f; do
        case $f in *.tsv | *.trace | *.txt | *.html | *.rtf | *.md) continue ;; esac
        documents+=("$f")
    done < <(find "$dir" -type f -print0 | sort -z)
done
"$replay" --make-seeds "$work/seeds" "${documents[@]}"
seed_dirs=("$work/seeds")
[ -d "$regressions" ] && seed_dirs+=("$regressions")

echo "$name: ${#documents[@]} seed documents, $seconds s"
log=$findings/$name.log
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -dict="$dict" -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$corpus" "${seed_dirs[@]}" > "$log" 2>&1 || status=$?
runs=$(sed -n "s/^stat::number_of_executed_units: *//p" "$log" | tail -n 1)
echo "$name: ${runs:-no} executions, corpus of $(ls "$corpus" | wc -l) inputs, exit status $status"
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
fi
exit "$status"
