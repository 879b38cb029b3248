# Helpers of the fault scenarios (sourced). Each scenario lays out a scratch installation as the demo
# does (Sentor, the runtime stand-in copied in as VoranX.exe, VoranX.ini, Log, Dumps), runs the real
# sentor there headless with a socket of its own, and reads its stdout and its log file.
#
# faults_init SENTOR NOTIFY RUNTIME [POPUP] sets: $work (the installation), $notify, $popup.
set -euo pipefail

# Log texts, as Sentor writes them.
readonly MSG_START='VORAN Watch-Dog 모듈 실행  됨.'
readonly MSG_END='VORAN Watch-Dog 모듈  종료 됨.'
readonly MSG_VANISHED='VORAN 종료 감지됨'
readonly MSG_LAUNCH='VORAN 자동 실행 시도 ('
readonly MSG_LAST_LAUNCH='VORAN 자동 실행 마지막 시도 (무한 재실행 상황)'
readonly MSG_HANG='VORAN 무응답 감지 : 강제 종료 시도'
readonly MSG_NO_WINDOW='VORAN 실행환경 이상 상태 감지 : 강제 종료 시도'
readonly MSG_DUMP='새 DUMP 파일 생성 감지 : 강제 종료 시도'
readonly MSG_FIRST_ALIVE='VoranX.exe의 첫 Alive 메시지가 수신되었습니다.'
readonly MSG_ALIVE_LOST='Alive 메시지가 VoranX.exe로 부터 수신되지 않습니다.'
readonly MSG_OTHER_POPUP='프로그램에 문제가 있어 <Windows 문제 보고> 메시지 창이 팝업되었음을 감지했습니다.'
readonly MSG_ANNOUNCED='VORAN 실행 감지 됨(프로젝트 경로 = '
# Every line that says Sentor terminated the runtime.
readonly KILL_LINES=("$MSG_HANG" "$MSG_NO_WINDOW" "$MSG_DUMP" "$MSG_ALIVE_LOST"
                     '시스템 메모리 사용량(' 'dump 자료를 생성하였습니다.')

# A sanitized build runs several times slower, and a busy machine slower still: every deadline
# below is a limit to wait up to, never a speed asked for, and stretches by this factor.
readonly TIME_SCALE="${SENTOR_TIME_SCALE:-1}"

work=""
sentor_pid=0
declare -a faults_children=()

faults_cleanup() {
  local status=$?
  # A scenario's own clean-up, when it defines one.
  if declare -F faults_extra_cleanup > /dev/null; then faults_extra_cleanup || true; fi
  if [ "$sentor_pid" -gt 0 ] && kill -0 "$sentor_pid" 2>/dev/null; then
    kill -KILL "$sentor_pid" 2>/dev/null || true
  fi
  for child in "${faults_children[@]}"; do
    { kill -KILL "$child" && wait "$child"; } 2>/dev/null || true
  done
  # Whatever Sentor launched runs in a session of its own: end it by the installation's name.
  if [ -n "$work" ]; then
    for pid in $(pgrep -x VoranX.exe || true); do
      [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$work/VoranX.exe" ] && kill -KILL "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ]; then dump_state >&2; fi
    rm -rf "$work"
  fi
  exit "$status"
}

faults_init() {
  work="$(mktemp -d /tmp/sentor-faults.XXXXXX)"
  trap faults_cleanup EXIT
  trap 'exit 130' INT TERM
  mkdir -p "$work/Log" "$work/Dumps" "$work/Project/Dumps" "$work/run"
  chmod 700 "$work/run"
  cp "$1" "$work/Sentor"
  notify="$2"
  cp "$3" "$work/VoranX.exe"
  popup="${4:-}"
  export SENTOR_SOCKET="$work/run/sentor.sock"
  unset SENTOR_FIXTURE_ARGS
}

# write_ini TIMEOUT: supervision settings in the runtime's settings file.
write_ini() {
  printf '[WATCHDOG]\r\nEnable=1\r\nTimeout=%s\r\nMemory Check=0\r\nMemory Threshold=90\r\n' "$1" \
    > "$work/VoranX.ini"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

dump_state() {
  echo "--- stdout"; cat "$work/out" 2>/dev/null || true
  echo "--- stderr"; cat "$work/err" 2>/dev/null || true
  echo "--- log"; cat "$work"/Log/*.WLOG 2>/dev/null || true
}

# Milliseconds of the wall clock (bash's EPOCHREALTIME, with the locale's decimal mark).
now_ms() {
  local us=${EPOCHREALTIME//[.,]/}
  echo $((us / 1000))
}

log_text() { cat "$work"/Log/*.WLOG 2>/dev/null || true; }
out_text() { cat "$work/out" 2>/dev/null || true; }

# count_in log|out TEXT: the number of lines holding TEXT.
count_in() {
  local n
  n=$("${1}_text" | grep -cF -- "$2" || true)
  echo "${n:-0}"
}

# wait_for log|out TEXT SECONDS [COUNT]: until COUNT lines (1) hold TEXT; false on time-out.
wait_for() {
  local where="$1" text="$2" seconds="$3" want="${4:-1}"
  local end=$((SECONDS + seconds * TIME_SCALE))
  while [ "$SECONDS" -le "$end" ]; do
    [ "$(count_in "$where" "$text")" -ge "$want" ] && return 0
    sleep 0.1
  done
  return 1
}

# start_sentor: the installation's sentor, headless (run through the command in $sentor_as, if
# any); returns once its start line is out.
declare -a sentor_as=()
start_sentor() {
  "${sentor_as[@]}" "$work/Sentor" --headless "$@" > "$work/out" 2> "$work/err" &
  sentor_pid=$!
  wait_for out "$MSG_START" 10 || fail "no start line"
  for _ in $(seq 50); do [ -S "$SENTOR_SOCKET" ] && return 0; sleep 0.1; done
  fail "no message socket at $SENTOR_SOCKET"
}

# start_sentor_stamped: the installation's sentor, headless, each line of its stdout in $work/out
# after the millisecond it arrived (for the benchmarks' latencies).
start_sentor_stamped() {
  local line us
  "$work/Sentor" --headless "$@" > >(while IFS= read -r line; do
    us=${EPOCHREALTIME//[.,]/}
    printf '%s %s\n' $((us / 1000)) "$line"
  done > "$work/out") 2> "$work/err" &
  sentor_pid=$!
  wait_for out "$MSG_START" 10 || fail "no start line"
}

# running PID: the process exists and has not ended (a zombie waits for its parent's wait).
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

sentor_alive() { running "$sentor_pid" || fail "sentor is gone: $*"; }

# stop_sentor [SECONDS]: a close request ends sentor within SECONDS (3), cleanly, the end line last.
stop_sentor() {
  local limit=$((${1:-3} * TIME_SCALE)) rc=0
  "$notify" close || fail "the close request could not be sent"
  local end=$((SECONDS + limit))
  while running "$sentor_pid"; do
    [ "$SECONDS" -le "$end" ] || fail "no end within ${limit} s of the close request"
    sleep 0.05
  done
  wait "$sentor_pid" || rc=$?
  sentor_pid=0
  [ "$rc" -eq 0 ] || fail "sentor exit code $rc"
  tail -n 1 "$work/out" | grep -qF "$MSG_END" || fail "the end line is not last"
}

# term_sentor [SECONDS]: SIGTERM ends sentor within SECONDS (3) with status 0, and the end line is
# the log file's last.
term_sentor() {
  local limit_ms=$((${1:-3} * 1000 * TIME_SCALE)) start rc=0
  start=$(now_ms)
  kill -TERM "$sentor_pid"
  wait "$sentor_pid" || rc=$?
  sentor_pid=0
  [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
  [ $(($(now_ms) - start)) -lt "$limit_ms" ] || fail "SIGTERM took $(($(now_ms) - start)) ms"
  log_text | tail -n 1 | grep -qF "$MSG_END" || fail "the end line is not last in the log file"
}

# kill_runtime log|out N: kills the running runtime from outside; the Nth launch line must follow
# there and a runtime run again.
kill_runtime() {
  local pid
  for _ in $(seq 50); do pid=$(runtime_pids | head -n 1); [ -n "$pid" ] && break; sleep 0.1; done
  [ -n "$pid" ] || fail "no runtime to kill"
  kill -KILL "$pid"
  wait_for "$1" "$MSG_LAUNCH" 10 "$2" || fail "no launch number $2 after the outside kill"
  for _ in $(seq 50); do [ -n "$(runtime_pids)" ] && return 0; sleep 0.1; done
  fail "no runtime after launch $2"
}

# announce_many PREFIX COUNT: COUNT project announcements PREFIX1 .. PREFIXCOUNT, sent by one
# process straight to Sentor's socket, each retried while Sentor's queue is full.
announce_many() {
  perl -MSocket -e '
    my ($path, $prefix, $count) = @ARGV;
    socket(my $s, AF_UNIX, SOCK_DGRAM, 0) or die "socket: $!";
    connect($s, pack_sockaddr_un($path)) or die "connect: $!";
    for my $i (1 .. $count) {
      my $payload = "$prefix$i";
      my $d = "SNTR" . pack("vvVQ<Q<V", 1, 0, 0x4A, 0, 123, length $payload) . $payload;
      my $tries = 0;
      until (defined send($s, $d, MSG_DONTWAIT)) {
        die "send: $!" unless $!{EAGAIN};
        die "Sentor stopped reading after $i announcements" if ++$tries > 20000;
        select(undef, undef, undef, 0.001);
      }
    }' "$SENTOR_SOCKET" "$1" "$2"
}

# spawn COMMAND...: starts COMMAND outside this shell's jobs, so that its end by another hand is
# not reported here; sets $spawned to its pid. The clean-up ends it.
spawned=0
spawn() {
  spawned=$(bash -c '"$@" > /dev/null 2>&1 & echo $!' spawn "$@")
  faults_children+=("$spawned")
}

# installed_pids NAME: the pids of the programs NAME of this installation.
installed_pids() {
  local pid
  for pid in $(pgrep -x "$1" || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$work/$1" ] && echo "$pid"
  done
  return 0
}
runtime_pids() { installed_pids VoranX.exe; }

# expect_found_throughout PID LABEL: the runtime PID, launched once, is still the one running;
# no pass lost sight of it, took the process list for unreadable or terminated it.
expect_found_throughout() {
  [ "$(runtime_pids)" = "$1" ] || fail "runtimes now: $(runtime_pids | tr '\n' ' ')"
  [ "$(count_in out "$MSG_LAUNCH")" -eq 1 ] || fail "launches: $(count_in out "$MSG_LAUNCH")"
  [ "$(count_in out "$MSG_VANISHED")" -eq 0 ] || fail "the runtime was lost from sight"
  [ "$(count_in out '시스템 메모리 부족이 의심됩니다.')" -eq 0 ] ||
    fail "the process list was taken as unreadable"
  expect_no_kill "$2"
}

# No line of the log says that Sentor terminated the runtime.
expect_no_kill() {
  local line
  for line in "${KILL_LINES[@]}"; do
    [ "$(count_in out "$line")" -eq 0 ] || fail "$* : Sentor terminated the runtime ($line)"
  done
}
