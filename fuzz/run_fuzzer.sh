#!/usr/bin/env bash
# One bounded fuzz run: seeds made from the documents into a temporary directory, then the
# fuzzer for $WSREAD_FUZZ_SECONDS (15 by default). Any finding fails the run and is kept in
# the findings directory; turn it into a regression input by copying it into regressions/.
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
mkdir -p "$work/corpus" "$findings"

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
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -dict="$dict" -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$work/corpus" "${seed_dirs[@]}"
