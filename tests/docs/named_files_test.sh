#!/usr/bin/env bash
# Every file and folder a document names is in the source tree, and every
# name it points to a file for ("`LoadSelectionList` in `zdrpick/...`",
# "`zdrpick::ZdrpickMain` (`zdrpick/zdrpick.cc`)") is in that file, so
# that the document cannot drift from the code unnoticed.
#
#   named_files_test.sh SOURCE_DIR DOCUMENT...   (documents relative to it)
#
# What counts as a name of the tree: a `quoted` word of the text, or a word
# of a fenced block, that holds a slash (a path from the top; a * in it
# must match something) or ends like a source file (.cc, .h, .cmake, ...;
# found anywhere in the tree). A fenced block is a layout: a line that
# begins at the margin begins an entry with its folder, and the other paths
# of the entry, on its following indented lines too, are inside that folder. Paths into the build directories (build/,
# build-win/, ...) are what a build makes and are not looked for; absolute
# paths, commands with blanks and C++ names are no names of the tree.
set -uo pipefail
root=$1
shift
status=0

# The names of the tree's files and folders, the build directories and
# Git's own left out.
names=$(cd "$root" && find . \( -path './build*' -o -path './.git' \) -prune -o -print |
  sed 's|.*/||' | sort -u)

in_tree() {  # a path from the top, or a glob of one
  if [[ $1 == *'*'* ]]; then
    compgen -G "$root/$1" >/dev/null
  else
    [ -e "$root/$1" ]
  fi
}

named_anywhere() {  # a file name, or a glob of one, in any folder
  if [[ $1 != *'*'* ]]; then
    grep -qxF -- "$1" <<<"$names"
    return
  fi
  local name
  while IFS= read -r name; do
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    [[ $name == $1 ]] && return 0
  done <<<"$names"
  return 1
}

fail() {
  echo "$doc: $1" >&2
  status=1
}

source_name='\.(cc|h|cmake|sh|asm|md|txt|TXT|1)$'

for doc in "$@"; do
  checked=0
  # The candidates: `quoted` text outside the fenced blocks, words inside.
  while IFS= read -r word; do
    case $word in
      *' '* | *'::'* | *'('* | *'='* | -* | /* | '$'* | *'<'* | '') continue ;;
    esac
    word=${word%[.,;:]}
    if [[ $word == */* ]]; then
      case ${word%%/*} in build | build-*) continue ;; esac
      in_tree "${word%/}" || fail "names $word, which is not in the tree"
    elif [[ $word =~ $source_name ]]; then
      named_anywhere "$word" || fail "names $word, which is in no folder of the tree"
    else
      continue
    fi
    checked=$((checked + 1))
  done < <(awk '
    /^```/ { fenced = !fenced; next }
    # A layout: an entry begins with its folder, and the paths in the
    # entry are inside it.
    fenced {
      gsub(/[(),;:]/, " ")
      first = 1
      if ($0 !~ /^ /) { head = $1 ~ /\/$/ ? $1 : ""; print $1; first = 2 }
      for (i = first; i <= NF; i++) print ($i ~ /\// ? head : "") $i
      next
    }
    { line = $0
      while (match(line, /`[^`]+`/)) {
        print substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      } }' "$root/$doc")

  # The pointers: a C++ name, then within a few words " in " or " (" and a
  # file of the tree, which must hold the name (its last part).
  pointer='`([A-Za-z_][A-Za-z0-9_:]*)(\(\))?`[^`]{0,40}( in | ?\()`([^` ]+/[^` ]+\.(cc|h))`'
  pointers=0
  while IFS= read -r line; do
    while [[ $line =~ $pointer ]]; do
      name=${BASH_REMATCH[1]##*::}
      file=${BASH_REMATCH[4]}
      if [ -f "$root/$file" ] && ! grep -qw -- "$name" "$root/$file"; then
        fail "points to $file for ${BASH_REMATCH[1]}, which it does not hold"
      fi
      pointers=$((pointers + 1))
      line=${line#*"${BASH_REMATCH[0]}"}
    done
  done < <(awk '/^```/ { fenced = !fenced; next } !fenced' "$root/$doc")
  echo "$doc: $checked names of the tree, $pointers pointers to a file for a name"
done
exit $status
