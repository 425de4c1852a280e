#!/usr/bin/env bash
# encodings-bench.sh [MIB]: the message decoders' core on this machine, one thread: 1 GiB
# (or MIB MiB) of yEnc parts of 700 KiB in memory, decoded with their CRCs, beside
# python3-sabyenc's decode_usenet_chunks on the same parts; each vector level alone,
# CRC-32's kernels, and base64. Builds an optimised host build of archiver/encodings of its
# own (build/encodings-bench, clang, no sanitizers). Goals: at least sabyenc's speed, base64
# at least 2 GB/s. Prints the figures and the ratio; not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-1024}
build=$root/build/encodings-bench
cmake -S "$root/bench/encodings" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" >/dev/null
data=$(mktemp -d "$build/data.XXXXXX")
trap 'rm -rf "$data"' EXIT
# Debian's python3, the one python3-sabyenc is installed for. It makes the parts and times
# sabyenc on them; ours reads the same parts from the file it writes.
theirs=$(/usr/bin/python3 "$root/bench/encodings_sabyenc.py" "$data/parts" "$data/index" "$mib")
ours=$("$build/encodings_bench" "$data/parts" "$data/index")
echo "$ours"
echo "$theirs"
awk -v ours="$(grep '^yenc+crc best' <<<"$ours")" -v theirs="$theirs" 'BEGIN {
  split(ours, o, " "); split(theirs, t, " ")
  printf "ratio: ours %.2f GB/s (%s) / sabyenc %.2f GB/s (%s) = %.2f\n", o[4], o[3], t[3], t[2], o[4] / t[3]
}'
