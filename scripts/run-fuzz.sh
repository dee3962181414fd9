#!/usr/bin/env bash
# Builds the RTF filter fuzz target with clang++ (libFuzzer, ASan, UBSan) in
# build-fuzz and runs it for SECONDS (default 60) from a small seed corpus.
# Exits non-zero on any finding; the failing input is kept in build-fuzz/fuzz-artifacts/.
# Usage: scripts/run-fuzz.sh [SECONDS]
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS]   (a whole number of seconds, at least 1)" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"

CXX=clang++ cmake -S "$root" -B "$build" \
  -DVRTQ_BUILD_FUZZ=ON -DVRTQ_BUILD_TESTS=OFF -DVRTQ_BUILD_GUI=OFF -DVRTQ_WERROR=ON
cmake --build "$build" --target vrtq_rtf_fuzz -j "$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus"
mkdir -p "$corpus" "$build/fuzz-artifacts"

# Seeds: byte 0 flags (1 SingleLine, 2 TrimStart), bytes 1-4 MaxLen little-endian, then the text.
nocap=$'\x02\xff\xff\xff\xff'
seed() { printf '%s' "$2" > "$corpus/$1"; }
doc=$'{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Sans;}}\r\n\\pard\\f0\\fs20 Un caf\\\'e9 cr\\\'e8me\\par\r\nFin du texte\\par\r\n}\r\n'
seed document "$nocap$doc"
seed document-single-line $'\x03\xff\xff\xff\xff'"$doc"
{ printf '\002\010\000\000\000'; printf '%s' "$doc"; } > "$corpus/document-cap-8"
seed plain "$nocap"$'  Ligne 1\r\nLigne 2\r\n'
seed escapes "$nocap"$'a\\{b\\}c\\\\d \\\\\\\\ x\\\\\\par y'
seed groups "$nocap"$'{\\rtf1 Un {\\b gras} mot}x}}\r\ny{{{z}}}'
seed words "$nocap"$'{\\rtf1 a\\par\\tab\\line b\\pard c\\PAR d\\pardeftab720 e\\~f}'
seed hex "$nocap"$'{\\rtf1 x\\\'e9\\\'E8\\\'0d\\\' 9z\\\'g1}'
{ printf '%s' "$nocap"$'{\\rtf1 x\\\'4'; printf '\000'; printf '%s' $'y\\\''; printf '\000'; printf '4}'; } > "$corpus/hex-nul"
seed short $'\\par\r'
# Long runs reach the wide block scans.
{ printf '%s' "$nocap"; printf 'a%.0s' {1..300}; printf '{'; printf 'b%.0s' {1..300}; printf '\r\n\\'
  printf 'w%.0s' {1..300}; printf ' x}'; printf 'c%.0s' {1..300}; } > "$corpus/long-runs"

dict="$work/rtf.dict"
cat > "$dict" <<'DICT'
"\\par"
"\\pard"
"\\line"
"\\tab"
"\\'"
"\\'e9"
"\\\\"
"{"
"}"
"\\{"
"\\}"
"\x0d\x0a"
"{\\rtf1 "
DICT

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
if ! "$build/fuzz/vrtq_rtf_fuzz" \
  -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=8192 \
  -dict="$dict" -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/" \
  "$corpus"; then
  echo "run-fuzz: the fuzzer found a problem; see $build/fuzz-artifacts/" >&2
  exit 1
fi
echo "run-fuzz: no findings in ${seconds}s"
