#!/bin/sh
# Converts the same documents with two builds of wsread and reports every output that differs:
# text, Markdown, HTML and RTF byte for byte, DOCX and ODT by their unzipped parts, PDF by its
# text; each with the default options, --embedded inline and omit, --columns and --wrap none.
# A check to run by hand beside a change that must keep the output as it was; not a test.
#
#   bench/compare_outputs.sh OLD_WSREAD NEW_WSREAD [DOCUMENT]...
#
# With no DOCUMENT: the shared corpus (CORPUS, by default ../shared/corpus), the test fixtures and goldens, and generated documents
# (wsread_gendoc beside NEW_WSREAD, when it is there). LARGE=FILE... adds documents (e.g. the
# 50 MiB benchmark documents) converted to text, Markdown, HTML and RTF only.
set -u

old=$1
new=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
    corpus=${CORPUS:-$root/../shared/corpus}
    set -- $(find "$corpus" "$root/tests/fixtures" "$root/tests/golden" -type f \
        ! -name MANIFEST.tsv ! -name '*.txt' ! -name '*.md' ! -name '*.html' ! -name '*.rtf' \
        ! -name '*.py' ! -name '*.h' 2>/dev/null | sort)
    gendoc=$(dirname "$new")/wsread_gendoc
    if [ -x "$gendoc" ]; then
        for seed in 1 2 3 4 5 6; do
            "$gendoc" realistic 300000 "$work/realistic$seed.ws" "$seed" >/dev/null
            "$gendoc" plain 100000 "$work/plain$seed.ws" "$seed" >/dev/null
            set -- "$@" "$work/realistic$seed.ws" "$work/plain$seed.ws"
        done
    fi
fi

differ=0
same=0
# compare KIND FILE FORMAT OPTIONS...
compare() {
    kind=$1 file=$2 format=$3
    shift 3
    "$old" -q -t "$format" "$@" "$file" >"$work/old" 2>"$work/old.err"
    old_rc=$?
    "$new" -q -t "$format" "$@" "$file" >"$work/new" 2>"$work/new.err"
    new_rc=$?
    case "$kind" in
        zip)
            rm -rf "$work/old.d" "$work/new.d"
            mkdir "$work/old.d" "$work/new.d"
            unzip -qo "$work/old" -d "$work/old.d" 2>/dev/null
            unzip -qo "$work/new" -d "$work/new.d" 2>/dev/null
            diff -r "$work/old.d" "$work/new.d" >/dev/null
            ;;
        pdf)
            pdftotext -layout "$work/old" "$work/old.txt" 2>/dev/null
            pdftotext -layout "$work/new" "$work/new.txt" 2>/dev/null
            cmp -s "$work/old.txt" "$work/new.txt"
            ;;
        *) cmp -s "$work/old" "$work/new" ;;
    esac
    if [ $? -eq 0 ] && [ $old_rc -eq $new_rc ] && cmp -s "$work/old.err" "$work/new.err"; then
        same=$((same + 1))
    else
        differ=$((differ + 1))
        echo "DIFFERS: -t $format $* $file"
    fi
}

for file in "$@"; do
    for options in "" "--embedded inline" "--embedded omit" "--columns 40" "--columns 1" \
        "--wrap none"; do
        for format in text markdown html rtf; do
            # shellcheck disable=SC2086
            compare bytes "$file" "$format" $options
        done
    done
    for options in "" "--embedded inline"; do
        # shellcheck disable=SC2086
        compare zip "$file" docx $options
        # shellcheck disable=SC2086
        compare zip "$file" odt $options
        # shellcheck disable=SC2086
        compare pdf "$file" pdf $options
    done
done
for file in ${LARGE:-}; do
    for options in "" "--embedded inline" "--columns 72"; do
        for format in text markdown html rtf; do
            # shellcheck disable=SC2086
            compare bytes "$file" "$format" $options
        done
    done
done
echo "$same same, $differ differ"
[ $differ -eq 0 ]
