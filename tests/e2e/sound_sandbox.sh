# Sourced by the speech test and benchmark: a private PulseAudio with a null
# sink ("wl_null", its monitor "wl_null.monitor"), and, when asked, a
# speech-dispatcher with a test configuration that plays into it. Nothing of
# the user's sound server or speech daemon is touched; both are stopped by
# their process ids, and each can be stopped and started again on its own.
# Usage: sandbox_start <work folder> [dispatcher]; ...; sandbox_stop

sandbox_pulse_pid=
sandbox_speechd_pid=
sandbox_work=

sandbox_start() {
  local work=$1 with=${2:-}
  sandbox_work=$work
  mkdir -p "$work/runtime" "$work/home" "$work/config/speech-dispatcher" "$work/speechd/modules" "$work/log"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  # Nothing here may start a speech daemon with its shipped configuration.
  echo DisableAutoSpawn >"$work/config/speech-dispatcher/speechd.conf"
  export PULSE_SERVER="unix:$work/runtime/pulse.sock"
  sandbox_pulse_start || return 1

  export SPEECHD_ADDRESS="unix_socket:$work/runtime/speechd.sock"
  [[ $with == dispatcher ]] || return 0
  cat >"$work/speechd/speechd.conf" <<CONF
LogLevel 2
LogDir "$work/log"
AudioOutputMethod "pulse"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
CONF
  cp /etc/speech-dispatcher/modules/espeak-ng.conf "$work/speechd/modules/"
  sandbox_speechd_start
}

sandbox_pulse_start() {
  local work=$sandbox_work
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    -L "module-null-sink sink_name=wl_null" \
    -L "module-native-protocol-unix socket=$work/runtime/pulse.sock auth-anonymous=1" \
    >>"$work/log/pulseaudio.log" 2>&1 &
  sandbox_pulse_pid=$!
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "the test sound server did not start"
  cat "$work/log/pulseaudio.log"
  return 1
}

sandbox_speechd_start() {
  local work=$sandbox_work
  # A killed daemon leaves its socket behind; only the new one's shows it ready.
  rm -f "$work/runtime/speechd.sock"
  speech-dispatcher --run-single -C "$work/speechd" -c unix_socket -S "$work/runtime/speechd.sock" -t 0 \
    >>"$work/log/speechd.out" 2>&1 &
  sandbox_speechd_pid=$!
  for _ in $(seq 100); do
    [[ -S $work/runtime/speechd.sock ]] && return 0
    sleep 0.05
  done
  echo "the test speech daemon did not start"
  cat "$work/log/speechd.out"
  return 1
}

# Ends the process $1 (TERM, then KILL after two seconds).
sandbox_end() {
  [[ -n $1 ]] || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 40); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

sandbox_pulse_stop() { sandbox_end "$sandbox_pulse_pid"; sandbox_pulse_pid=; }
sandbox_speechd_stop() { sandbox_end "$sandbox_speechd_pid"; sandbox_speechd_pid=; }

sandbox_stop() {
  sandbox_speechd_stop
  sandbox_pulse_stop
}
