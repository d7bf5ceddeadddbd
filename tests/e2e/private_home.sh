# Sourced by the real-window tests: private_home <folder> makes the folder a
# home of its own (home, settings, a private runtime folder) and points the
# program at it, with no sound server and no speech daemon to reach: none may
# start here with its shipped configuration (it hangs without a sound device).

private_home() {
  local home=$1
  mkdir -p "$home/home" "$home/config/speech-dispatcher" "$home/runtime"
  chmod 700 "$home/runtime"
  echo DisableAutoSpawn >"$home/config/speech-dispatcher/speechd.conf"
  export HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
  export PULSE_SERVER="unix:$home/runtime/no-sound-server"
}
