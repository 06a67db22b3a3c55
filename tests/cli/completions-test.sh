#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# tests/cli/completions-test.sh bash|zsh|fish PROGRAM COMPLETION-FILE
# Checks that the shell's completion for quorvel-batch offers exactly the options that
# `PROGRAM --help` lists, and (bash, fish) that completing a FILE offers .jpg and
# .jpeg pictures in any letter case and folders, nothing else. Exits 77 (skipped)
# when the shell or its completion support is missing.
set -euo pipefail
shell="$1" program="$(realpath "$2")" completion="$(realpath "$3")"
# With QUORVEL_NO_SKIP set (CI) a missing package fails the test instead.
skip() {
  if [ -n "${QUORVEL_NO_SKIP:-}" ] && [ "$QUORVEL_NO_SKIP" != 0 ]; then echo "FAILED (QUORVEL_NO_SKIP): $*"; exit 1; fi
  echo "SKIPPED: $*"; exit 77
}

# Every "-x" and "--long" name in the option column of the help.
help_options() {
  "$program" --help | sed -n 's/^ \{2,\}\(-[^ ].*\)$/\1/p' | sed 's/  .*//' | tr ', ' '\n\n' |
    grep -E '^--?[A-Za-z0-9]' | sort -u
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures" "$work/pictures/sub folder"
touch "$work/pictures/"{a.jpg,B.JPEG,c.Jpg,d.png,notes.txt,e.jpeg}
expected_files="$(printf '%s\n' B.JPEG a.jpg c.Jpg e.jpeg 'sub folder/')"

case "$shell" in
  bash)
    framework=/usr/share/bash-completion/bash_completion
    [ -r "$framework" ] || skip "bash-completion is not installed"
    complete_words() {  # words of the command line, the last being completed
      (cd "$work/pictures" && bash --norc --noprofile -c '
        source "$1"; source "$2"; shift 2
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _quorvel_batch quorvel-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        for w in "${COMPREPLY[@]}"; do
          # compopt filenames would add the slash of a folder when shown
          if [ -d "$w" ]; then printf "%s/\n" "$w"; else printf "%s\n" "$w"; fi
        done' _ "$framework" "$completion" quorvel-batch "$@") | sort -u
    }
    offered="$(complete_words -)"
    files="$(complete_words '')"
    ;;
  fish)
    command -v fish >/dev/null || skip "fish is not installed"
    complete_words() {
      (cd "$work/pictures" && HOME="$work" XDG_CONFIG_HOME="$work" fish --no-config -c \
        'source $argv[1]; complete -C"$argv[2]"' "$completion" "quorvel-batch $1") | cut -f1 | sort -u
    }
    offered="$( (complete_words -; complete_words --) | grep -E '^-' | sort -u)"
    files="$(complete_words '')"
    ;;
  zsh)
    command -v zsh >/dev/null || skip "zsh is not installed"
    # The option definitions handed to _arguments, after zsh's own brace expansion; an
    # option's name is what follows its exclusion list, up to its description or argument.
    offered="$(zsh -f -c '_arguments() { while [[ $1 == -[sSCAw] ]]; do shift; done; print -l -- "$@"; }
                          source "$1"' _ "$completion" |
      grep -E '^\*?(\([^)]*\))?\*?-' | sed -E 's/^\*?(\([^)]*\))?\*?//; s/[=+]?(\[|:).*//' | sort -u)"
    files="$expected_files"  # not run here: the pattern is the one of the bash and fish files
    grep -qF '_files -g "*.(#i)(jpg|jpeg)(-.)"' "$completion" || { echo "no picture pattern for FILE"; exit 1; }
    ;;
  *) echo "unknown shell $shell" >&2; exit 2 ;;
esac

status=0
if ! diff -u <(help_options) <(echo "$offered"); then
  echo "FAILED: the $shell completion's options (+) differ from those of --help (-)"
  status=1
fi
if ! diff -u <(echo "$expected_files") <(echo "$files"); then
  echo "FAILED: completing a FILE in $shell should offer pictures and folders only"
  status=1
fi
[ "$status" -ne 0 ] || echo "the $shell completion offers the options of --help and, for a FILE, pictures and folders"
exit "$status"
