#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/, and the PNG and JPEG ones over stb_image too,
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer over the whole library,
# and runs each for a short while (FUZZ_SECONDS, 30 by default) from the bundled samples
# and the real-file corpus.
# Any finding fails the test. Usage: fuzz_smoke.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
binary_dir=$1
source_dir=$2
seconds=${FUZZ_SECONDS:-30}
build="$binary_dir/fuzz-build"
mkdir -p "$build"

if ! command -v clang++ >/dev/null; then
  echo "fuzz_smoke: clang++ is not installed (setup.sh installs it)" >&2
  exit 1
fi

targets=()
for source in "$source_dir"/fuzz/*.cpp; do
  [ -e "$source" ] || continue
  targets+=("$(basename "$source" .cpp)")
done
# The page's PNG and JPEG reader (stb_image) under the PNG and JPEG targets.
for format in png jpeg; do
  [ -e "$source_dir/fuzz/fuzz_$format.cpp" ] && targets+=("fuzz_stb_$format")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz_smoke: no fuzz targets"
  exit 0
fi

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIEWER_FUZZ=ON -DVIEWER_TESTS=OFF -DVIEWER_WITH_SDL=OFF -DVIEWER_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; exit 1; }

status=0
for target in "${targets[@]}"; do
  format=${target#fuzz_}
  format=${format#stb_}
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/seeds"
  for seed in "$source_dir"/samples/*."$format"; do
    [ -f "$seed" ] && cp "$seed" "$work/seeds/"
  done
  seeds=("$work/seeds")
  real="$source_dir/../shared/corpus/$format"   # real files, read in place (new inputs go to corpus/)
  [ -d "$real" ] && seeds+=("$real")
  echo "== $target: $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=0 "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=20 -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "${seeds[@]}" \
      >"$work/log" 2>&1; then
    tail -60 "$work/log"
    echo "fuzz_smoke: $target found a fault; the input is kept in $work" >&2
    status=1
    continue
  fi
  grep -E "stat::number_of_executed_units|Done" "$work/log" | tail -2
  rm -rf "$work"
done
exit $status
