#!/usr/bin/env bash
# Sentor's standard output is the journal's stream (a Unix stream socket that $JOURNAL_STREAM
# names, as systemd sets it up): each echoed line starts with its priority, <3> for an error
# line and <6> for a report, while the log file's lines stay as they are; a fault Sentor reports
# on standard error at start carries <3> too when that stream is the journal's. Needs a process
# namespace of its own; runs without a display.
# Usage: journal.sh SENTOR NOTIFY RUNTIME
source "$(dirname "$0")/faults-lib.sh"
faults_init "$@"
unset DISPLAY
write_ini 2
export SENTOR_FIXTURE_ARGS="--no-window"

# A socket pair stands in for the journal: Sentor writes to one end, this reads the other.
perl -MSocket -MIO::Handle -e '
  my ($sentor, $out, $pidfile, $err) = @ARGV;
  socketpair(my $mine, my $theirs, AF_UNIX, SOCK_STREAM, 0) or die "socketpair: $!";
  my @st = stat($theirs);
  my $pid = fork() // die "fork: $!";
  if ($pid == 0) {
    close $mine;
    open(STDOUT, ">&", $theirs) or die;
    open(STDERR, ">", $err) or die;
    $ENV{JOURNAL_STREAM} = "$st[0]:$st[1]";
    exec($sentor, "--headless") or die "exec: $!";
  }
  close $theirs;
  open(my $pf, ">", $pidfile) or die; print $pf "$pid\n"; close $pf;
  open(my $o, ">", $out) or die; $o->autoflush(1);
  while (my $line = <$mine>) { print $o $line; }
  waitpid($pid, 0);' "$work/Sentor" "$work/out" "$work/sentor.pid" "$work/err" &
faults_children+=($!)
for _ in $(seq 50); do [ -s "$work/sentor.pid" ] && break; sleep 0.1; done
sentor_pid=$(cat "$work/sentor.pid")

wait_for out "<6>" 10 || fail "no line with a priority"
out_text | head -n 1 | grep -qE "^<6>[0-9]{4}/.* \[보고\] \[WATCHDOG\] $MSG_START" || fail "the start line: $(out_text | head -n 1)"
wait_for out "$MSG_LAUNCH" 10 || fail "no launch"
# The pass that first sees the runtime says it cannot ask its window; a dump notice before it
# would be cleared with the watch timers.
wait_for out '창의 응답 여부를 확인할 수 없습니다' 5 || fail "the runtime was not seen"
"$notify" dump || fail "the dump notice could not be sent"
wait_for out 'dump 자료를 생성하였습니다.' 5 || fail "the dump notice was not taken"
out_text | grep -F 'dump 자료를 생성하였습니다.' | grep -qE '^<3>[0-9]{4}/.* \[오류\] ' || fail "the error line has no error priority"
[ "$(out_text | grep -cvE '^<[36]>')" -eq 0 ] || fail "a line without its priority"
[ "$(log_text | grep -c '^<')" -eq 0 ] || fail "a priority reached the log file"
log_text | head -n 1 | grep -qE "^[0-9]{4}/.*$MSG_START" || fail "the log file's first line changed"
# A second Sentor for the same installation, its standard error the journal's stream.
perl -MSocket -e '
  my ($sentor, $err) = @ARGV;
  socketpair(my $mine, my $theirs, AF_UNIX, SOCK_STREAM, 0) or die "socketpair: $!";
  my @st = stat($theirs);
  my $pid = fork() // die "fork: $!";
  if ($pid == 0) {
    close $mine;
    open(STDERR, ">&", $theirs) or die;
    $ENV{JOURNAL_STREAM} = "$st[0]:$st[1]";
    exec($sentor, "--headless") or die "exec: $!";
  }
  close $theirs;
  open(my $e, ">", $err) or die;
  while (my $line = <$mine>) { print $e $line; }
  waitpid($pid, 0);
  exit($? >> 8);' "$work/Sentor" "$work/second" && fail "a second Sentor ran"
grep -q '^<3>sentor: the installation in .* is supervised already: ' "$work/second" || fail "the refusal: $(cat "$work/second")"
"$notify" close
for _ in $(seq 30); do running "$sentor_pid" || break; sleep 0.1; done
running "$sentor_pid" && fail "no end after the close request"
sentor_pid=0
out_text | tail -n 1 | grep -qF "$MSG_END" || fail "the end line is not last"
echo "journal: ok"
