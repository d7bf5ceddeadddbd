#!/usr/bin/env bash
# The real program saves new words for a cell while another program (the
# sqlite3 shell) holds the store for writing, then the user presses F4. Each
# case ends with the words in the store, or with the user told they would be
# lost:
#   held_4s       held for 4 s from just before Save Changes: the save waits
#                 for the store; F4 ends the program
#   try_again     held past every wait: at F4 the user is asked about the
#                 cell; the store is let go, Try Again writes the words
#   quit_without  held past every wait: at F4 the user is asked about the
#                 cell and quits without the change; the old words stay
# Each case ends with exit status 0. Controls are found by name in the
# accessibility tree; screenshots go to the output folder.
# Usage: store_busy_quit.sh <wordlark executable> <output folder> [case...]
set -euo pipefail
exe=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/private_home.sh"
private_home "$work"
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export EXE="$exe" OUT="$out" WORK="$work" E2E="$here" ACCESSIBLE="$here/accessible.py"
export STORE="$work/config/WLKE/WLKDB.rsd"
cases=("${@:3}")
((${#cases[@]})) || cases=(held_4s try_again quit_without)

session() {
  set -u
  FAILURE_NAME=store_busy_quit
  source "$E2E/x_session.sh"
  holder=
  # A test that fails leaves no store held behind it.
  trap 'touch "$WORK/release"; [ -z "$holder" ] || kill "$holder" 2>/dev/null' EXIT

  # The sqlite3 shell takes the store for writing and keeps it until $1 (a
  # command) ends; returns once the store is held.
  hold_store() {
    rm -f "$WORK/held"
    sqlite3 -cmd ".timeout 10000" "$STORE" >"$WORK/holder.log" 2>&1 <<EOF &
BEGIN IMMEDIATE;
.shell touch $WORK/held
.shell $1
COMMIT;
EOF
    holder=$!
    for _ in $(seq 100); do [ -e "$WORK/held" ] && return 0; sleep 0.1; done
    fail "sqlite3 did not take the store for writing: $(cat "$WORK/holder.log")"
  }
  let_go_of_store() {
    touch "$WORK/release"
    wait "$holder" || fail "sqlite3 failed while holding the store: $(cat "$WORK/holder.log")"
    holder=
  }


  # Types $2 as cell 3's words and presses Save Changes while the store is
  # held until the command $1 ends.
  save_words_while_held() {
    click_until_window "^Setup Picture$" ":Wordlark" "push button:cell 3" >/dev/null ||
      fail "a click on cell 3 in edit mode opened no picture setup dialog"
    click ":Setup Picture" "push button:Clear Text" || fail "the dialog has no Clear Text button"
    click ":Setup Picture" "text:Words" || fail "the dialog has no text area named Words"
    xdotool type --delay 20 "$2"
    # Found first, so that the click follows the lock at once.
    save=$(timeout 20 "$ACCESSIBLE" centre wordlark ":Setup Picture" "push button:Save Changes") \
      || fail "the dialog has no Save Changes button"
    hold_store "$1"
    xdotool mousemove $save click 1
    gone "Setup Picture" || fail "Save Changes did not close the dialog"
  }

  # A save refused for a held store is told, naming the cell; the program
  # answers no one while the save waits for the store.
  expect_told_not_saved() {
    timeout 60 "$ACCESSIBLE" --timeout 40 centre wordlark "push button:OK" >/dev/null 2>&1 \
      || fail "$1: the user was not told that the words could not be saved"
    import -window root "$OUT/store_busy_quit_$1_not_saved.png" || true
    timeout 20 "$ACCESSIBLE" --timeout 2 dump wordlark >"$WORK/tree.txt" 2>&1 || true
    grep -qF "the cell in row 1, column 3 of the tab “$TAB”" "$WORK/tree.txt" \
      || fail "$1: the message about the save does not name the cell in row 1, column 3 of the tab “$TAB”"
    click "push button:OK" || fail "$1: no OK button to press"
    sleep 0.5
    answer_messages "$1"
  }

  # F4 while the store is still held: the program must ask, naming the cell.
  expect_question_at_f4() {
    keys_to "$main" F4
    local deadline=$((SECONDS + 40))
    until timeout 10 "$ACCESSIBLE" --timeout 1 centre wordlark "push button:Quit Without Saving" >/dev/null 2>&1; do
      kill -0 "$pid" 2>/dev/null || fail "$1: F4 ended the program without asking about the words not saved"
      [ "$SECONDS" -lt "$deadline" ] || fail "$1: F4 neither ended the program nor asked about the words not saved"
    done
    import -window root "$OUT/store_busy_quit_$1_question.png" || true
    timeout 20 "$ACCESSIBLE" --timeout 2 dump wordlark >"$WORK/tree.txt" 2>&1 || true
    grep -q "push button 'Try Again'" "$WORK/tree.txt" || fail "$1: the question at F4 has no Try Again button"
    grep -q "push button 'Quit Without Saving'" "$WORK/tree.txt" \
      || fail "$1: the question at F4 has no Quit Without Saving button"
    grep -qF "the cell in row 1, column 3 of the tab “$TAB”" "$WORK/tree.txt" \
      || fail "$1: the question at F4 does not name the cell in row 1, column 3 of the tab “$TAB”"
  }

  # Waits for the program to end after the question was answered.
  expect_end() {
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "$1: the program did not end after $2"
    wait "$pid"; status=$?
    pid=
    stop_session
    [ "$status" -eq 0 ] || { echo "$1: the program ended with status $status"; exit 1; }
  }

  run_case() {
    FAILURE_NAME=store_busy_quit_$1
    cp "$WORK/fresh.rsd" "$STORE"
    rm -f "$WORK/release"
    start_session
    "$EXE" & pid=$!
    main=$(window "^Wordlark$") || fail "$1: no window titled Wordlark"
    keys_to "$main" ctrl+e
    timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "label:Edit Mode" >/dev/null \
      || fail "$1: Ctrl+E did not switch to edit mode"
    case $1 in
    held_4s)
      save_words_while_held "sleep 4" "words of $1"
      wait "$holder" || fail "sqlite3 failed while holding the store: $(cat "$WORK/holder.log")"
      holder=
      answer_messages "$1"
      import -window root "$OUT/store_busy_quit_$1_after_save.png" || true
      quit_with_f4 "$main" || { echo "$1: the program ended with a failure"; exit 1; }
      ;;
    try_again | quit_without)
      # Longer than any wait of the program's, and let go of by the test.
      save_words_while_held "timeout 120 sh -c \"until test -e $WORK/release; do sleep 0.1; done\"" "words of $1"
      expect_told_not_saved "$1"
      expect_question_at_f4 "$1"
      if [ "$1" = try_again ]; then
        let_go_of_store
        click "push button:Try Again" || fail "$1: no Try Again button to press"
        expect_end "$1" "Try Again once the store was free"
      else
        click "push button:Quit Without Saving" || fail "$1: no Quit Without Saving button to press"
        expect_end "$1" "Quit Without Saving"
        let_go_of_store
      fi
      ;;
    esac
    want="words of $1"
    [ "$1" = quit_without ] && want=$OLD_WORDS
    stored=$(sqlite3 "$STORE" "select Text from Pictures where ID = 3")
    [ "$stored" = "$want" ] || { echo "$1: the store holds \"$stored\" for cell 3, not \"$want\""; exit 1; }
    echo "$1: the program ended with status 0, and the store holds \"$stored\" for cell 3"
  }

  # The first start makes the store; with words that name its cells, it is
  # each case's starting board.
  start_session
  "$EXE" & pid=$!
  main=$(window "^Wordlark$") || fail "no window titled Wordlark"
  quit_with_f4 "$main" || fail "the first start did not end cleanly"
  sqlite3 "$STORE" "update Pictures set Text = 'cell ' || ID" || fail "sqlite3 could not name the cells"
  cp "$STORE" "$WORK/fresh.rsd"
  TAB=$(sqlite3 "$STORE" "select Text from Tabs where ID = 1")
  OLD_WORDS=$(sqlite3 "$STORE" "select Text from Pictures where ID = 3")

  for name in "$@"; do run_case "$name"; done
}
export -f session

timeout 240 "$here/own_display.sh" -screen 0 1280x800x24 -- dbus-run-session -- bash -c 'session "$@"' session "${cases[@]}"

echo "cell 3 held its saved words at the end, or its old ones where the user quit without them"
