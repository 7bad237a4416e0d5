# Pieces shared by the game's end-to-end scripts (sourced). The caller sets
# GAME and SHOTS_DIR; e2e_setup makes the temporary folder `work` (the game's
# logs "out" and "err" go there) and the cleanup; the caller sets GAME_PID
# (the `timeout` process the game runs under) and lists the screenshots it
# made in `written`.

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/out" ] && tail -20 "$work/out" >&2
  [ -f "$work/err" ] && tail -20 "$work/err" >&2
  exit 1
}

# expect VALUE OP LIMIT WHAT
expect() { awk -v v="$1" -v l="$3" "BEGIN { exit !(v $2 l) }" || fail "$4: $1, expected $2 $3"; }

# Sets WINDOW to the game's visible window and focuses it.
find_game_window() {
  WINDOW=""
  for _ in $(seq 100); do
    local pid
    pid="$(pgrep -P "$GAME_PID" | head -1)"
    [ -n "$pid" ] && WINDOW="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)"
    [ -n "$WINDOW" ] && break
    sleep 0.1
  done
  [ -n "$WINDOW" ] || fail "no game window"
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
}

# Alt+F4: the game ends with exit code 0, its shutdown line and nothing on
# standard error.
quit_game() {
  xdotool key --clearmodifiers alt+F4
  wait "$GAME_PID"
  local rc=$?
  GAME_PID=""
  [ "$rc" = 0 ] || fail "exit code $rc after Alt+F4"
  grep -q "closed all systems" "$work/out" || fail "no shutdown line"
  [ -s "$work/err" ] && { cat "$work/err" >&2; fail "the game wrote to standard error"; }
  echo "PASS"
}

# The temporary folder, a settings store of its own, no message boxes; on
# exit the game is ended, its screenshots removed and the folder deleted.
e2e_setup() {
  work="$(mktemp -d)"
  written=()
  trap e2e_cleanup EXIT
  export XDG_CONFIG_HOME="$work/config"
  export VALDRUNE_NO_MESSAGEBOX=1
}

e2e_cleanup() {
  if [ -n "${GAME_PID:-}" ] && kill -0 "$GAME_PID" 2>/dev/null; then kill -KILL "$GAME_PID" 2>/dev/null; fi
  for f in "${written[@]}"; do rm -f "$SHOTS_DIR/$(basename "$f")"; done
  rm -rf "$work"
}

# How many lines of the game's log match $1.
log_count() {
  local n
  n="$(grep -c -- "$1" "$work/out" 2>/dev/null)"
  echo "${n:-0}"
}

# Waits up to $2 seconds until the log holds at least $3 (default 1) lines
# matching $1.
wait_log() {
  local pattern="$1" limit="$2" want="${3:-1}"
  for _ in $(seq $((limit * 20))); do
    [ "$(log_count "$pattern")" -ge "$want" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for '$pattern'"
    sleep 0.05
  done
  fail "no '$pattern' in the log within $limit s"
}

# With VALDRUNE_TEST_TRACE set: waits up to $2 seconds until $3 frames
# have been drawn after the last log line matching $1. A screenshot takes the
# last presented frame; once a frame after the one that logged $1 is drawn,
# that one has been presented.
wait_frames() {
  local pattern="$1" limit="$2" want="$3" n
  for _ in $(seq $((limit * 20))); do
    # (A Windows build's log lines end in CR LF.)
    n="$(awk -v p="$pattern" '{ sub(/\r$/, "") } index($0, p) { n = 0; seen = 1; next } seen && /^trace: frame drawn$/ { n++ } END { print n + 0 }' "$work/out")"
    [ "$n" -ge "$want" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for frames after '$pattern'"
    sleep 0.05
  done
  fail "fewer than $want frames after '$pattern' within $limit s"
}
