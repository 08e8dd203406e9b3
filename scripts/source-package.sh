#!/usr/bin/env bash
# source-package.sh <package> <cache dir>: unpacks the Debian source package of <package> (a
# source or binary package name) into <cache dir>/<package>/ and prints the unpacked tree's
# path. A tree unpacked before is reused without asking apt again. The builds compile some of
# their dependencies from these sources (the fuzz targets' instrumented decoders, a cross
# build's libraries).
# When the machine's apt has no deb-src entry, one is made for this cache alone: a sources
# file in <cache dir>/apt/ that repeats the URIs, suites and components of the machine's own
# deb entries (/etc/apt/sources.list and sources.list.d/*.list, *.sources) as deb-src, with
# index lists and caches of its own there, so the machine's apt setup is left as it was.
# Needs apt-get and dpkg-source (dpkg-dev); no root needed when the cache is writable.
# source-package.sh --sources prints the deb-src entries it would make (both forms), or
# "machine" when the machine's apt has deb-src entries of its own, and does nothing else.
# SOURCE_PACKAGE_APT_ETC names another directory to read apt's entries from.
set -euo pipefail

etc=${SOURCE_PACKAGE_APT_ETC:-/etc/apt}  # where the machine's apt entries are read from

# The deb entries of the machine's apt sources, as deb-src: one-line files line by line,
# deb822 files stanza by stanza (a stanza whose types hold deb gets deb-src alone).
deb_src_entries() {
  local f
  for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f"
  done
}

deb_src_stanzas() {
  local f
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() { if (stanza != "" && deb && enabled) printf "%s\n", stanza; stanza = ""; deb = 0; enabled = 1 }
         BEGIN { enabled = 1 }
         /^[[:space:]]*$/ { flush(); next }
         /^#/ { next }
         tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1
                                    stanza = stanza "Types: deb-src\n"; next }
         tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
         { stanza = stanza $0 "\n" }
         END { flush() }' "$f"
  done
}

has_deb_src() {
  local f
  for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
    [ -f "$f" ] && grep -q -E '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q -i -E '^Types:.*[[:space:]]deb-src([[:space:]]|$)' "$f" && return 0
  done
  return 1
}

if [ $# -eq 1 ] && [ "$1" = --sources ]; then
  if has_deb_src; then echo machine; else deb_src_entries; deb_src_stanzas; fi
  exit 0
fi
if [ $# -ne 2 ] || [ -z "$1" ] || [ -z "$2" ]; then
  echo "usage: source-package.sh <package> <cache dir>" >&2
  exit 2
fi
package=$1
case $package in
  . | -* | */* | *..*) echo "source-package: not a package name: $package" >&2; exit 2 ;;
esac
mkdir -p "$2"
cache=$(cd "$2" && pwd)
tree_link="$cache/$package/tree"  # made last, once the tree is whole: it marks a finished run

if [ -L "$tree_link" ] && [ -d "$tree_link" ]; then
  (cd "$tree_link" && pwd -P)
  exit 0
fi

# Each run downloads into a new directory of its own and removes nothing: a download left half
# done by an earlier run stays where it is, unused. A directory this script did not make is
# left alone.
own="$cache/$package"
if [ -e "$own" ] && ! [ -f "$own/.source-package" ]; then
  echo "source-package: $own was not made by this script; not touching it" >&2
  exit 1
fi
mkdir -p "$own"
touch "$own/.source-package"

apt_options=()
if ! has_deb_src; then
  apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
  deb_src_entries >"$apt_dir/sources.list"
  deb_src_stanzas >"$apt_dir/parts/deb-src.sources"
  if ! [ -s "$apt_dir/sources.list" ] && ! [ -s "$apt_dir/parts/deb-src.sources" ]; then
    echo "source-package: the machine's apt sources hold no deb entry to take a deb-src one from" >&2
    exit 1
  fi
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  # Root's apt fetches as the _apt user, which cannot write a cache that root made.
  [ "$(id -u)" -eq 0 ] && apt_options+=(-o "APT::Sandbox::User=root")
  echo "source-package: no deb-src entry on this machine; using one of the cache's own" >&2
  apt-get -q "${apt_options[@]}" update >&2
fi

if [ -L "$tree_link" ]; then
  echo "source-package: $tree_link names no unpacked tree any more; remove it to fetch again" >&2
  exit 1
fi
work=$(mktemp -d "$own/download.XXXXXX")
(cd "$work" && apt-get -q "${apt_options[@]}" source --download-only "$package" >&2)
dsc=$(find "$work" -maxdepth 1 -name '*.dsc' -print -quit)
if [ -z "$dsc" ]; then
  echo "source-package: apt fetched no source package for $package" >&2
  exit 1
fi
(cd "$work" && dpkg-source -x "$(basename "$dsc")" src >&2)
ln -s "$(basename "$work")/src" "$tree_link"
(cd "$tree_link" && pwd -P)
