# bash completion for tolvane: the subcommands and options, the menu files
# (*.DAT) and the colour file MENUCOLS.DAT of the TOLVANE folder, host files
# for a name with '/' and for the text to import; nothing past the last
# argument a command takes.
_tolvane() {
  local cur=${COMP_WORDS[COMP_CWORD]} command="" operands=0 i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) if [ -z "$command" ]; then command=${COMP_WORDS[i]}; else operands=$((operands + 1)); fi ;;
    esac
  done
  local folder=${XDG_DATA_HOME:-$HOME/.local/share}/tolvane
  local menus=() colours=() name IFS=$'\n'
  if [ -d "$folder" ]; then
    for name in $(cd "$folder" && compgen -G '*.[Dd][Aa][Tt]'); do
      # The colour scheme is no menu: loaded as one it ends TOLVANE.
      if [ "${name^^}" = MENUCOLS.DAT ]; then colours+=("$name"); else menus+=("$name"); fi
    done
  fi
  # A FILE.DAT without '/' is one of the TOLVANE folder; with one, a host path.
  local paths=()
  [[ $cur == */* ]] && paths=($(compgen -f -- "$cur"))
  case $command in
    "")
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W $'--help\n--version\n-h\n-V' -- "$cur"))
      else
        COMPREPLY=($(compgen -W $'export\nimport\nexport-colours\nimport-colours' -- "$cur")
                   $(compgen -W "${menus[*]}" -- "$cur"))
      fi ;;
    export)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--with-passwords' -- "$cur"))
      elif [ "$operands" = 0 ]; then
        COMPREPLY=($(compgen -W "${menus[*]}" -- "$cur") "${paths[@]}")
      fi ;;
    export-colours)
      if [ "$operands" = 0 ]; then
        COMPREPLY=($(compgen -W "${colours[*]}" -- "$cur") "${paths[@]}")
      fi ;;
    import | import-colours)
      if [ "$operands" = 0 ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
      elif [ "$operands" = 1 ] && [ "$command" = import ]; then
        COMPREPLY=($(compgen -W "${menus[*]}" -- "$cur") "${paths[@]}")
      elif [ "$operands" = 1 ]; then
        COMPREPLY=($(compgen -W "${colours[*]}" -- "$cur") "${paths[@]}")
      fi ;;
  esac
}
complete -F _tolvane tolvane
