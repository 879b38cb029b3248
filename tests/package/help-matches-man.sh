#!/usr/bin/env bash
# Each program's --help and its man page name the same options and command words, so that
# neither can gain one the other does not describe. The man page describes an option or command
# word in the tag of an entry under OPTIONS or COMMANDS; its SYNOPSIS may name nothing the program
# lacks. The demo script has no man page: its help and the commands it takes must agree.
# Usage: help-matches-man.sh SOURCE_DIR SENTOR SENTOR_NOTIFY SENTOR_REPORT
set -euo pipefail
src="$1"
failed=0

# The option names in a text, one a line: "--name" (a value after "=" left off), a lone "--",
# "-x".
options() {
  awk '{
    gsub(/[][(){}|,;:"]/, " ")
    for (i = 1; i <= NF; i++) {
      w = $i; sub(/=.*/, "", w); sub(/\.$/, "", w)
      if (w ~ /^--[a-z][a-z0-9-]*$/ || w == "--" || w ~ /^-[a-zA-Z]$/) print w
    }
  }'
}

# The command words of a help text: the lines indented by two spaces under a "commands:" line.
help_commands() {
  awk '/^commands:$/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [a-z]/ { print $1 }'
}

# Lines of a man page's roff source, as plain text without dash and font escapes: those of the
# sections whose names match `want`, or with "tags" only the tag line of each entry (after .TP).
man_lines() {
  sed -e 's/\\-/-/g; s/\\f[BIRP]//g; s/\\c$//; s/\\e/\\/g; s/\\&//g' "$1" |
    awk -v want="$2" -v tags="${3:-}" '
      /^\.SH / { name = substr($0, 5); gsub(/"/, "", name); on = name ~ want; next }
      /^\.TP/ { tag = 1; next }
      on && (tags == "" || tag) { sub(/^\.[A-Z]+ */, ""); print }
      { tag = 0 }'
}

# Fails unless list `a` (called `a_name`) holds only words that list `b` holds too.
only_in() {
  local program="$1" a_name="$2" a="$3" b_name="$4" b="$5" extra
  extra=$(comm -23 <(sort -u <<< "$a") <(sort -u <<< "$b") | paste -sd ' ')
  [ -z "$extra" ] || { echo "$program: $a_name names what $b_name lacks: $extra"; failed=1; }
}

check_program() {
  local program="$1" page="$2" help described synopsis out status=0
  shift 2
  if ! help=$("$@" --help 2> /dev/null) || [ -z "$help" ]; then
    echo "$program: --help printed no usage or did not exit 0"
    failed=1
    return
  fi
  # A usage error is not output: a script reading the program's output gets nothing from it.
  out=$("$@" --no-such-option 2> /dev/null) || status=$?
  if [ "$status" != 2 ] || [ -n "$out" ]; then
    echo "$program: an unknown option gave status $status and ${#out} bytes of output (want 2, 0)"
    failed=1
  fi
  help=$(options <<< "$help"; help_commands <<< "$help")
  described=$(man_lines "$page" '^(OPTIONS|COMMANDS)$' tags | options
    man_lines "$page" '^COMMANDS$' tags | awk '$1 ~ /^[a-z][a-z-]*$/ { print $1 }')
  synopsis=$(man_lines "$page" '^SYNOPSIS$' | options)
  grep -qx -- --help <<< "$help" || { echo "$program: --help does not name --help"; failed=1; }
  only_in "$program" "--help" "$help" "the man page's OPTIONS and COMMANDS" "$described"
  only_in "$program" "the man page's OPTIONS and COMMANDS" "$described" "--help" "$help"
  only_in "$program" "the man page's SYNOPSIS" "$synopsis" "--help" "$help"
}

check_program sentor "$src/packaging/man/sentor.1" "$2"
check_program sentor-notify "$src/packaging/man/sentor-notify.1" "$3"
check_program sentor-report "$src/packaging/man/sentor-report.1" "$4"
check_program sentor-setup "$src/packaging/man/sentor-setup.8" sh "$src/packaging/sentor-setup"

# The demo: the words its dispatching `case` takes against those its help names.
demo="$src/scripts/demo.sh"
if help=$(bash "$demo" help 2> /dev/null); then
  help=$(options <<< "$help"; help_commands <<< "$help")
  taken=$(awk '/^case "\$\{1:-\}" in$/ { on = 1; next } /^esac$/ { on = 0 }
    on && /^  [^ ].*\)/ { sub(/\).*/, ""); gsub(/[|"* ]+/, "\n"); print }' "$demo" | grep . || true)
  only_in demo.sh "help" "$help" "its case" "$taken"
  only_in demo.sh "its case" "$taken" "help" "$help"
else
  echo "demo.sh: help did not exit 0"
  failed=1
fi

exit "$failed"
