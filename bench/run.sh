#!/bin/sh
# Builds the benchmarks in Release in build-bench and runs them all: the module against its
# floor, the converter as whole processes with its peak memory, and batch conversion.
#
#   bench/run.sh           documents of 1 MB and 16 MB
#   bench/run.sh --full    also 128 MB
#   bench/run.sh --file F  pairs each format with tr on document F (default: 16 MB realistic)
#
# BUILD_TYPE chooses the build (default Release; RelWithDebInfo is the README's default build).
# Further arguments go to Google Benchmark, e.g. --benchmark_repetitions=3 (the summary
# tables then show medians) or --benchmark_filter=module.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
filter=--benchmark_filter=-/128MB
while [ $# -gt 0 ]; do
    case "$1" in
        --full) filter=--benchmark_filter=. ;;
        --file) WSREAD_BENCH_FILE=$(realpath "$2"); export WSREAD_BENCH_FILE; shift ;;
        *) break ;;
    esac
    shift
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-2}" --target wsread_bench

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores," \
    "$(free -g | awk '/^Mem:/ {print $2}') GiB; load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bin/wsread_bench" "$filter" "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
