# Bash completion of h2station (zsh: `autoload -U bashcompinit && bashcompinit`, then source this file).
# The commands and each command's options are read from the program's own help, so that a new command
# (of the program or of the Python package) completes without a change here.
_h2station_words() {
  # The commands: the indented first words of the lists under "Commands" of `h2station --help`.
  h2station --help 2>/dev/null | awk '/^Commands/ {list = 1; next} /^[A-Z]/ {list = 0} list && /^  [a-z]/ {print $1}'
}

_h2station() {
  local current="${COMP_WORDS[COMP_CWORD]}"
  if [ "$COMP_CWORD" -eq 1 ]; then
    if [ -z "${_h2station_commands:-}" ]; then _h2station_commands="$(_h2station_words)"; fi
    COMPREPLY=($(compgen -W "$_h2station_commands --help --version" -- "$current"))
    [ ${#COMPREPLY[@]} -eq 0 ] && COMPREPLY=($(compgen -f -- "$current"))  # a paths file
    return
  fi
  if [[ "$current" == -* ]]; then
    local options
    options="$(h2station "${COMP_WORDS[1]}" --help 2>/dev/null | grep -oE -- '--[a-z][a-z-]*' | sort -u)"
    COMPREPLY=($(compgen -W "$options" -- "$current"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$current"))
}

complete -o filenames -F _h2station h2station
