# For the terminal tests of INSTALL, sourced after tmux.sh:
#   answer_install SOURCE DEST DIR   from the welcome window through the three
#                                   questions to the confirmation screen; each
#                                   answer is typed and ended with Enter, an
#                                   empty one keeps what the question offers
answer_install() {
  tmux send-keys -t "$session" Enter
  wait_for "Which disk drive are you installing Tolvane FROM?" || fail "no source question"
  _answer "$1"
  wait_for "Enter disk drive to install Tolvane on" || fail "no destination question"
  _answer "$2"
  wait_for "Enter directory drive to install Tolvane in" || fail "no directory question"
  _answer "$3"
  wait_for "Press ENTER to confirm choices ESC to alter" || fail "no confirmation screen"
}

_answer() {
  [ -z "$1" ] || tmux send-keys -t "$session" -l "$1"
  tmux send-keys -t "$session" Enter
}
