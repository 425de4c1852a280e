#!/usr/bin/env bash
# archiver-bench.sh [BUILD_DIR]
# Times tolvane_unpack.exe (under Wine, its start-up included) against Info-ZIP
# `unzip -o -qq` on one 256 MiB deflated zip of mixed files, and against sharutils
# `uudecode` on one 64 MiB file uuencoded, and prints the ratios of the times (ours over
# theirs; at most 1.0 means ours is at least as fast). Each is run three times and the
# best time kept. Data goes to a scratch folder under /tmp, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${1:-build/$(bash scripts/pick-preset.sh)}
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$(basename "$build")" >/dev/null
fi
cmake --build "$build" --target tolvane_unpack >/dev/null
exe=$(cd "$build/bin" && pwd)/tolvane_unpack.exe

scratch=$(mktemp -d /tmp/tolvane-archiver-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

echo "making the test data in $scratch ..."
python3 - "$scratch/files" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(5000)]
def text(size):
    lines, total = [], 0
    while total < size:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(5, 15))) + '\n'
        lines.append(line)
        total += len(line)
    return ''.join(lines).encode()[:size]
text_block = text(8 << 20)
os.makedirs(root)
# Mixed files: incompressible (media-like), text, and sparse binaries, 4 KiB to 16 MiB.
n = 0
sizes = [4 << 10, 64 << 10, 512 << 10, 2 << 20, 16 << 20]
while True:
    n += 1
    size = sizes[n % len(sizes)]
    kind = n % 3
    folder = os.path.join(root, 'dir%d' % (n % 7))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, 'file%04d.%s' % (n, ['bin', 'txt', 'dat'][kind]))
    if kind == 0:
        data = os.urandom(size)
    elif kind == 1:
        start = rng.randrange(0, len(text_block) - size) if size < len(text_block) else 0
        data = (text_block * (1 + size // len(text_block)))[start:start + size]
    else:
        data = bytearray(size)
        for i in range(0, size, 4096):
            data[i:i + 64] = os.urandom(64)
        data = bytes(data)
    with open(path, 'wb') as f:
        f.write(data)
    if sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs) > (500 << 20):
        break
PY
(cd "$scratch/files" && zip -q -r -6 "$scratch/big.zip" .)
head -c $((64 << 20)) /dev/urandom > "$scratch/payload.bin"
uuencode "$scratch/payload.bin" payload.bin > "$scratch/big.uue"
echo "zip: $(du -m "$scratch/big.zip" | cut -f1) MiB holding $(find "$scratch/files" -type f | wc -l) files," \
     "$(du -sm "$scratch/files" | cut -f1) MiB unpacked; uue: $(du -m "$scratch/big.uue" | cut -f1) MiB"

. scripts/wine-env.sh "$build"
wine_path() { echo "Z:${1//\//\\}"; }

# best_time COMMAND...: runs in a fresh $scratch/out three times, prints the best seconds.
best_time() {
  local best=
  for _ in 1 2 3; do
    rm -rf "$scratch/out" && mkdir "$scratch/out"
    local start end
    start=$(date +%s.%N)
    (cd "$scratch/out" && "$@" >/dev/null)
    end=$(date +%s.%N)
    best=$(python3 -c "t=$end-$start; b='$best'; print(min(t, float(b)) if b else t)")
  done
  echo "$best"
}

run() {
  ours_zip=$(best_time "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/big.zip")")
  theirs_zip=$(best_time unzip -o -qq "$scratch/big.zip")
  ours_uu=$(best_time "$TOLVANE_WINE" "$exe" -min -e -o -q "$(wine_path "$scratch/big.uue")")
  theirs_uu=$(best_time uudecode "$scratch/big.uue")
  python3 - "$ours_zip" "$theirs_zip" "$ours_uu" "$theirs_uu" <<'PY'
import sys
oz, tz, ou, tu = map(float, sys.argv[1:])
print(f"zip: tolvane_unpack {oz:.2f} s, unzip {tz:.2f} s, ratio {oz / tz:.2f}")
print(f"uu:  tolvane_unpack {ou:.2f} s, uudecode {tu:.2f} s, ratio {ou / tu:.2f}")
PY
}
export -f best_time run wine_path
export scratch exe
bash scripts/wine-session.sh "$build" bash -c run
