#!/bin/sh
# Evaluates a document's head, up to and with its last import line, with
# empty package folders and a registry that cannot be reached: imports of the
# packages the program carries must need no network.
# Usage: imports-of.sh QUOREL-COMPILE FILE.qrl
set -eu
compile=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
last=$(grep -n '^#import ' "$source" | tail -n 1 | cut -d: -f1)
[ -n "$last" ] || { echo "no import line in $source" >&2; exit 1; }
head -n "$last" "$source" > "$work/head.qrl"
mkdir -p "$work/data" "$work/cache"
XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  TARVEL_PACKAGE_REGISTRY=https://127.0.0.1:9 "$compile" --eval "$work/head.qrl" > "$work/out"
# Nothing may have been downloaded.
[ -z "$(ls -A "$work/cache")" ] || { echo "the cache was written" >&2; exit 1; }
echo "imports of $(basename "$source") evaluate"
