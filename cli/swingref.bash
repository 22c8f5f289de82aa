# bash completion for swingref: commands, each command's options, and the
# files or values an option takes. Installed as
# share/bash-completion/completions/swingref; source it to try it by hand.

_swingref() {
  local cur prev command i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  command=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      plan | run | check | diff | info | fmu | sweep | sweep-merge) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  local options
  case $command in
    "") options="--help --version" ;;
    plan) options="--help --json" ;;
    run) options="--help --output --format --plan --state --columns --every --events --quiet
                  --force --module-path --provenance --print-default --summary --limit" ;;
    sweep) options="--help --vary --zip --dry-run --jobs --output --traces --force --quiet
                    --module-path --limit --part --resume" ;;
    sweep-merge) options="--help --output" ;;
    check) options="--help --module-path" ;;
    diff) options="--help --rtol --atol" ;;
    info) options="--help --module-path" ;;
    fmu) options="--help --output --cross-check --binaries --windows" ;;
  esac

  # bash splits --summary=FILE at the '=': the option is two words back.
  if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    case ${COMP_WORDS[COMP_CWORD-2]} in
      # What each writes, and directories; never a scenario or a trace, one
      # keystroke from being overwritten.
      --summary) COMPREPLY=($(compgen -f -X '!*.json' -- "$cur") $(compgen -d -S / -- "$cur")) ;;
      --events) COMPREPLY=($(compgen -f -X '!*.txt' -- "$cur") $(compgen -d -S / -- "$cur")) ;;
      *) COMPREPLY=() ;;
    esac
    compopt -o nospace 2>/dev/null
    return
  fi

  case $prev in
    -o | --output)
      if [[ $command == fmu ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))  # a folder for the two FMUs
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      return ;;
    --format) COMPREPLY=($(compgen -W "csv mat" -- "$cur")); return ;;
    --module-path | --traces | --binaries | --windows | --cross-check) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --every | --rtol | --atol | --jobs | --vary | --part) COMPREPLY=(); return ;;
    --limit)
      COMPREPLY=($(compgen -S = -W "aAcc aVel aPos bAcc bVel bPos" -- "$cur"))
      compopt -o nospace 2>/dev/null
      return ;;
    --columns)
      local columns="step t aAcc aVel aPos bAcc bVel bPos" n
      for n in 0 1 2 3 4 5; do columns+=" swingBreaks$n swingAccels$n"; done
      for n in 0 1 2 3; do columns+=" strokeBreaks$n"; done
      for n in $(seq 0 21); do columns+=" iw$n"; done
      for n in $(seq 0 20); do columns+=" rw$n"; done
      # After a comma, the names already given stay in front.
      local given=${cur%,*} last=${cur##*,}
      [[ $cur == *,* ]] && given+="," || given=
      COMPREPLY=($(compgen -P "$given" -W "$columns" -- "$last"))
      compopt -o nospace 2>/dev/null
      return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  case $command in
    "") COMPREPLY=($(compgen -W "plan run check diff info fmu sweep sweep-merge" -- "$cur")) ;;
    sweep-merge) COMPREPLY=($(compgen -f -X '!*.csv' -- "$cur") $(compgen -d -- "$cur")) ;;
    run | check | sweep) COMPREPLY=($(compgen -f -X '!*.toml' -- "$cur") $(compgen -d -- "$cur")) ;;
    diff) COMPREPLY=($(compgen -f -X '!*.csv' -- "$cur") $(compgen -f -X '!*.mat' -- "$cur")
                     $(compgen -d -- "$cur")) ;;
    info) COMPREPLY=($(compgen -W "KELM RUDA" -- "$cur") $(compgen -f -X '!*.mexa64' -- "$cur")) ;;
    *) COMPREPLY=() ;;
  esac
}

complete -F _swingref swingref
