# A process's CPU time, two ways (sourced by the benchmarks). The sum stays in bash's 64-bit
# arithmetic: Debian's awk (mawk) prints "%d" no higher than 2147483647, which a process reaches
# after 2.1 s of CPU.

# nanoseconds PID: the scheduler's count, summed over the threads that still run.
nanoseconds() {
  local n=0 f run _
  for f in /proc/"$1"/task/*/schedstat; do
    { read -r run _ < "$f"; } 2> /dev/null || continue  # a thread that ended meanwhile
    n=$((n + run))
  done
  echo "$n"
}

# ticks PID: utime + stime in clock ticks, the ended threads' included. The name in the second
# field may hold blanks, so the fields are counted after its closing parenthesis.
ticks() {
  local stat
  stat=$(< "/proc/$1/stat")
  read -r -a f <<< "${stat##*) }"
  echo $((f[11] + f[12]))
}

# ticks_agree NAME NANOSECONDS TICKS: whether the two counts of one interval tell the same time,
# within three ticks and 5 % (the ticks are the scheduler's time cut into whole ticks; a thread
# that ended within the interval is in the ticks only). Says so when they do not.
ticks_agree() {
  local hz tick diff
  hz=$(getconf CLK_TCK)
  tick=$((1000000000 / hz))
  diff=$(($3 * tick - $2))
  [ "$diff" -ge 0 ] || diff=$((-diff))
  if [ "$diff" -gt $((3 * tick + $2 / 20)) ]; then
    printf '%-7s the scheduler counted %d ms, the ticks %d ms: they disagree\n' "$1" $(($2 / 1000000)) $(($3 * tick / 1000000)) >&2
    return 1
  fi
}
