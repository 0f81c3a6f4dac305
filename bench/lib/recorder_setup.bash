# Sourced by the recorder benchmarks, from the repository's top folder with
# $build set: building what they run, a scratch folder that goes on exit,
# and private X displays.

# Configures $build when it is new and builds the given targets in it.
bench_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOYUAN_WERROR=ON >/dev/null
  fi
  cmake --build "$build" --target "$@" >/dev/null
}

# $work: a fresh scratch folder; every process whose pid goes into $pids is
# ended, and the folder removed, when the script exits.
bench_scratch() {
  work=$(mktemp -d)
  pids=()
  trap bench_cleanup EXIT
}

bench_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# A private Xvfb of WIDTH x HEIGHT on a free display number, set in
# $xvfb_display (":N"; not exported).
bench_xvfb() {
  local fd number
  exec {fd}<> <(:)
  env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE Xvfb -displayfd "$fd" -screen 0 "${1}x${2}x24" -nolisten tcp -noreset \
    >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 20 -u "$fd" number || { echo "Xvfb did not start" >&2; exit 1; }
  xvfb_display=":$number"
}

# bench_xvfb, made the display of this script, with its screen kept busy by
# moyuan-x-helper (shapes and text that keep changing) and the pointer at
# (700, 500).
bench_busy_display() {
  bench_xvfb "$1" "$2"
  export DISPLAY=$xvfb_display
  unset XAUTHORITY
  "$build/host/e2e/moyuan-x-helper" busy "$1" "$2" &
  pids+=($!)
  sleep 1
  "$build/host/e2e/moyuan-x-helper" move 700 500
}
