#!/usr/bin/env bash
# The Debian package, end to end: builds it from an already built folder,
# unpacks it, runs the unpacked checker on examples/ against the build's,
# reads every manual page with man, groff and mandoc, checks the completion
# files and lints the package.
#   tests/package/deb_test.sh BUILD_DIR VERSION
# Exit status 77 (a skip for CTest) when the packaging tools are missing;
# scripts/deps.sh package installs them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
version="$2"
programs=(huecheck huecheck-batch huecheck-explain huecheck-render)
completed=(huecheck-batch huecheck-explain huecheck-render)

missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps lintian mandoc groff man; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: packaging tools missing: ${missing[*]} (scripts/deps.sh package installs them)"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/huecheck-deb.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# Packaging needs no network and no root: the tools are there (checked above),
# so deps.sh inside package-deb finds nothing to install.
deb="$("$root/scripts/package-deb" "$build")"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "huecheck_${version}-1_${arch}.deb" ] || fail "package named $(basename "$deb")"

# Control fields: the libraries from dpkg-shlibdeps and the run-time data.
depends="$(dpkg-deb -f "$deb" Depends)"
for want in 'libc6 (>=' 'libcairo2 (>=' 'libfreetype6 (>=' fonts-urw-base35 fonts-dejavu-core \
            fonts-wqy-microhei poppler-data fontconfig; do
  [[ "$depends" == *"$want"* ]] || fail "Depends lacks $want: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "${version}-1" ] || fail "Version $(dpkg-deb -f "$deb" Version)"
description="$(dpkg-deb -f "$deb" Description)"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "no long description: $description"

# The unpacked tree: every file in its place, and the programs run from it.
dpkg-deb -x "$deb" "$tmp/root"
for f in "${programs[@]}"; do
  [ -x "$tmp/root/usr/bin/$f" ] || fail "usr/bin/$f missing"
  [ -f "$tmp/root/usr/share/man/man1/$f.1.gz" ] || fail "manual page $f.1.gz missing"
  out="$("$tmp/root/usr/bin/$f" --version 2>&1)" || fail "$f --version exits with $?"
  [ "$out" = "$f $version" ] || fail "$f --version says: $out"
done
for f in copyright changelog.Debian.gz README.md; do
  [ -f "$tmp/root/usr/share/doc/huecheck/$f" ] || fail "usr/share/doc/huecheck/$f missing"
done

# The unpacked checker reports on the examples exactly what the build's does.
for mode in E S; do
  "$tmp/root/usr/bin/huecheck" "$root/examples/" "$mode" 0 "$tmp/unpacked-$mode.csv" 2>"$tmp/err" ||
    fail "unpacked huecheck, mode $mode: $(cat "$tmp/err")"
  "$build/huecheck" "$root/examples/" "$mode" 0 "$tmp/built-$mode.csv" 2>/dev/null ||
    fail "built huecheck, mode $mode"
  cmp -s "$tmp/unpacked-$mode.csv" "$tmp/built-$mode.csv" || fail "reports differ in mode $mode"
  [ -s "$tmp/built-$mode.csv" ] || fail "empty report in mode $mode"
done

# Manual pages: read by man, and no warning from groff or mandoc.
for f in "${programs[@]}"; do
  page="$tmp/root/usr/share/man/man1/$f.1.gz"
  out="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" || fail "man -l $f: $out"
  [ -z "$out" ] || fail "man -l $f warns: $out"
  out="$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1)"
  [ -z "$out" ] || fail "groff -ww $f: $out"
  out="$(zcat "$page" | mandoc -T lint -W warning 2>&1)" || fail "mandoc -T lint $f: $out"
  zcat "$page" | grep -q "Huecheck $version" || fail "$f.1 does not name version $version"
  zcat "$page" | grep -q '35, 31, 32' || fail "$f.1 lacks the note on DeviceCMYK black"
done

# Completion files: valid bash, and each registers its program.
for f in "${completed[@]}"; do
  file="$tmp/root/usr/share/bash-completion/completions/$f"
  [ -f "$file" ] || { fail "completion $f missing"; continue; }
  bash -n "$file" || fail "bash -n $f"
  bash -c "source '$file' && complete -p '$f'" >/dev/null 2>&1 || fail "$f registers no completion"
done

# cmake --install gives a tree that runs where it is put.
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
"$tmp/prefix/bin/huecheck" "$root/examples/" E 0 "$tmp/installed.csv" 2>/dev/null &&
  cmp -s "$tmp/installed.csv" "$tmp/built-E.csv" || fail "cmake --install tree gives another report"

# lintian: no error; the warnings that stay are explained in
# packaging/CPackDeb.cmake.
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
cat "$tmp/lintian"
if grep -q '^E: ' "$tmp/lintian"; then fail "lintian reports errors"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package $(basename "$deb") checked"
