#!/bin/sh
# Builds the benchmarks in Release in build-bench and runs them all: the module against its
# floor, the converter as whole processes with its peak memory, and batch conversion.
#
#   bench/run.sh           documents of 1 MB and 16 MB
#   bench/run.sh --full    also 128 MB
#
# Further arguments go to Google Benchmark, e.g. --benchmark_repetitions=3 (the summary
# tables then show medians) or --benchmark_filter=module.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
filter=--benchmark_filter=-/128MB
if [ "${1:-}" = --full ]; then
    filter=--benchmark_filter=.
    shift
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-2}" --target wsread_bench

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores," \
    "$(free -g | awk '/^Mem:/ {print $2}') GiB; load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bin/wsread_bench" "$filter" "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
