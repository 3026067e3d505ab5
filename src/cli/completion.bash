# bash completion for tolvane: the subcommands and options, menu files
# (*.DAT) of the TOLVANE folder or of the host, and text files to import.
_tolvane() {
  local cur=${COMP_WORDS[COMP_CWORD]} command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  local folder=${XDG_DATA_HOME:-$HOME/.local/share}/tolvane
  local menus=() IFS=$'\n'
  if [ -d "$folder" ]; then
    menus=($(cd "$folder" && compgen -G '*.[Dd][Aa][Tt]'))
  fi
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
      else
        COMPREPLY=($(compgen -W "${menus[*]}" -- "$cur") $(compgen -f -- "$cur"))
      fi ;;
    import | import-colours | export-colours)
      COMPREPLY=($(compgen -W "${menus[*]}" -- "$cur") $(compgen -f -- "$cur")) ;;
  esac
}
complete -F _tolvane tolvane
