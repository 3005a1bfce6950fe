#!/usr/bin/env bash
# The corpus of real documentation pages read and laid out by the web-browser pagelet (one gallery run a page:
# start, load through the library's scheme, layout, styles and picture written) beside headless Chromium loading
# and screenshotting the same files, interleaved at random, five runs of each: medians, spread and their ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TOMELO_BUILD_DIR:-$root/build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
uptime
/usr/bin/python3 "$root/tests/Corpus/corpus_compare.py" "$build/bin/tomelo-gallery" "$out" --bench "${1:-5}" | grep -E '^bench|over tolerance'
