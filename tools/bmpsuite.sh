#!/usr/bin/env bash
# Builds the BMP suite's images from a checkout of its generator (which stays outside
# the project) in a scratch folder, and puts its g/, q/, b/ and x/ folders in OUT_DIR,
# for the bitmap tests: cmake -DVIEWER_BMPSUITE_DIR=OUT_DIR. Usage: bmpsuite.sh
# GENERATOR_DIR OUT_DIR
set -euo pipefail
generator=$1
out=$2
[ -f "$generator/Makefile" ] || { echo "bmpsuite: no Makefile in $generator" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$generator"/. "$scratch/"
make -C "$scratch" >"$scratch/make.log" 2>&1 || { tail -20 "$scratch/make.log" >&2; exit 1; }
mkdir -p "$out"
for folder in g q b x; do
  [ -d "$scratch/$folder" ] || continue
  rm -rf "${out:?}/$folder"
  cp -R "$scratch/$folder" "$out/$folder"
done
echo "bmpsuite: images in $out"
