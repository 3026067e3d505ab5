# Shared by the terminal tests: the screen of the tmux session "$session",
# waiting for a text on it, and failing with the screen shown.
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

screen() { tmux capture-pane -p -t "$session" "$@"; }

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  tmux capture-pane -p -t "$session" 2>/dev/null
  exit 1
}

# wait_for TEXT [SECONDS]: polls until TEXT is on the screen (default 20 s,
# generous for a loaded machine; it returns as soon as the text is there).
wait_for() {
  for _ in $(seq 1 $((${2:-20} * 10))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  screen >&2
  return 1
}
