# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# bash completion for quorvel-batch. The option list is checked against
# `quorvel-batch --help` by the tests (tests/cli/completions-test.sh).
_quorvel_batch() {
  local cur prev words cword
  _init_completion || return

  case $prev in
    --size)
      mapfile -t COMPREPLY < <(compgen -W 'small medium large' -- "$cur")
      return ;;
    --filter)
      mapfile -t COMPREPLY < <(compgen -W 'nearest smooth' -- "$cur")
      return ;;
    --date-from)
      mapfile -t COMPREPLY < <(compgen -W 'taken today' -- "$cur")
      return ;;
    --caption-corner)
      mapfile -t COMPREPLY < <(compgen -W 'top-left top-right bottom-left bottom-right' -- "$cur")
      return ;;
    --caption-background)
      mapfile -t COMPREPLY < <(compgen -W 'none black white' -- "$cur")
      return ;;
    --sampling)
      # The colons split words for readline: complete the whole mode, then trim.
      _get_comp_words_by_ref -n : cur
      mapfile -t COMPREPLY < <(compgen -W '4:4:4 4:2:2 4:2:0' -- "$cur")
      __ltrim_colon_completions "$cur"
      return ;;
    --date | --caption | --dpi | -j | --jobs | --quality | --caption-quality | --caption-size | --caption-color | \
      --caption-margin)
      return ;;
    --files-from)
      _filedir
      return ;;
    --output-dir)
      _filedir -d
      return ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--size --no-resize --fit --no-enlarge --filter --date --no-date --caption --no-caption
      --backup --no-backup --restore --date-from --quality --caption-quality --keep-metadata --keep-gps
      --output-dir --overwrite --convert --sampling --beside --lossless --lossless-align --caption-corner --caption-size --caption-color
      --caption-background --caption-margin --caption-fields --no-settings --dpi --files-from -0 --null -j --jobs -n --dry-run
      -q --quiet --notify -h --help --version -r --recursive --follow-links --json --keep-time' -- "$cur")
    return
  fi
  # Pictures (any letter case) and folders.
  _filedir '[jJ][pP]?([eE])[gG]'
} && complete -F _quorvel_batch quorvel-batch
