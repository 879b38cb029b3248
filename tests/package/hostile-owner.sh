#!/usr/bin/env bash
# sentor-setup run by root on a folder whose owner attacks it: a user (uid 4242, no passwd entry)
# plants links, forged notes and FIFOs in their runtime folder, swaps the folder for a link while
# root works, names a folder so that its path would add lines to a unit file, and plants links,
# FIFOs and other files at the metrics file's place in their folder of the exporter. After each
# case nothing outside the user's folder has changed, and under /etc (an overlay in a mount
# namespace of this test's own, so its writes can be listed) stand exactly the files
# sentor-setup means to write. A systemctl stand-in, first on PATH, notes its calls.
# Usage: hostile-owner.sh SENTOR_SETUP SENTOR POSTRM   (as root)
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then echo "hostile-owner: needs root (skipped)"; exit 0; fi
if [ -z "${HOSTILE_IN_NAMESPACE:-}" ]; then
  HOSTILE_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
setup_src="$1" sentor="$2" postrm="$3"
user=4242
work="$(mktemp -d /tmp/sentor-hostile.XXXXXX)"
trap 'umount /etc 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
chmod 755 "$work"
as_user() { setpriv --reuid=$user --regid=$user --clear-groups -- "$@"; }

# /etc as an overlay: whatever root writes there lands in $work/etc-upper.
mkdir "$work/etc-upper" "$work/etc-work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-work" /etc
mountpoint -q /etc

# The package's layout: sentor-setup finds the program beside it.
tree="$work/tree"
mkdir -p "$tree/usr/sbin" "$tree/usr/libexec/sentor"
cp "$setup_src" "$tree/usr/sbin/sentor-setup"
cp "$sentor" "$tree/usr/libexec/sentor/sentor"
echo "window module" > "$tree/usr/libexec/sentor/sentor-window.so"
chmod -R a+rX "$tree"
setup="$tree/usr/sbin/sentor-setup"

mkdir "$work/bin"
cat > "$work/bin/systemctl" <<STUB
#!/bin/sh
echo "\$*" >> "$work/systemctl.log"
# The owner's move while root disables: the folder becomes a link to another installation.
if [ "\$2" = disable ] && [ -e "$work/swap-on-disable" ]; then
  setpriv --reuid=$user --regid=$user --clear-groups -- sh -c 'mv "$work/home/rt" "$work/home/rt.old" && ln -s "$work/other" "$work/home/rt"'
fi
STUB
chmod 755 "$work/bin/systemctl"
export PATH="$work/bin:$PATH"

# Root's things the attacks aim at: a private file, another installation, an empty folder.
echo "root's secret" > "$work/secret"
chmod 600 "$work/secret"
mkdir "$work/other" "$work/outside"
echo "# Sentor's figures for the installation $work/home/rt; Sentor replaces this file." > "$work/root-metrics"
echo "the other installation's Sentor" > "$work/other/sentor"
printf 'sentor\n' > "$work/other/.sentor-setup"
mkdir -m 755 "$work/home"
chown $user:$user "$work/home"
outside() {
  local skip=(\( -path ./home -o -path ./etc-work -o -path ./etc-upper -o -path ./systemctl.log -o -path ./out
              -o -path ./swap-on-disable -o -path ./xdg \) -prune -o)
  (cd "$work" && find . -mindepth 1 "${skip[@]}" -printf '%p %m %u %s %T@\n' | sort &&
    find . "${skip[@]}" -type f -exec sha256sum {} + | sort)
}
etc_files() { (cd "$work/etc-upper" && find . -type f | sort); }
before=$(outside)
rt="$work/home/rt"
escaped=$(systemd-escape --path "$rt")
dropin="./systemd/system/sentor@$escaped.service.d/owner.conf"
envfile="./sentor/$escaped.env"
fresh() {
  rm -rf "$work/home/"* "$work/home/".[!.]* "$work/swap-on-disable" "$work/systemctl.log" "$work/xdg"
  # Through the overlay (its upper folder is not to be changed while mounted), and only what was
  # written there: the folders systemd's own files stand in stay.
  local f
  for f in $(etc_files); do rm -f "/etc/$f"; done
  for f in "/etc/systemd/system/sentor@$escaped.service.d" /etc/sentor; do rmdir "$f" 2>/dev/null || true; done
  as_user mkdir -m 755 "$rt"
  echo "runtime" | as_user tee "$rt/VoranX.exe" > /dev/null
}

# Each case: what the owner plants in the folder (run as the owner, in it), the call, and the
# files under /etc it leaves. The second call of a "disable" case is preceded by an enable.
cases=(
  "links for the new copy|ln -s ../../secret .sentor.new; ln -s ../../secret .sentor-window.so.new|enable|$dropin"
  "a linked note|ln -s ../../secret .sentor-setup|enable|$dropin"
  "a linked program and a forged note|ln -s ../../outside/sentor sentor; printf 'sentor\n' > .sentor-setup|enable|$dropin"
  "a program linked to a folder and a forged note|ln -s ../../outside sentor; printf 'sentor\n' > .sentor-setup|enable|$dropin"
  "a note of 3,000 lines naming other files|for i in \$(seq 1000); do printf '../../other/sentor\n$work/other/sentor\n../../secret\n'; done > .sentor-setup|disable|"
  "a FIFO for a note|mkfifo .sentor-setup|enable|$dropin"
  "links for the new copy, root setting up the owner's session|ln -s ../../secret .sentor.new|enable --session|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name plant action wants <<< "$case"
  fresh
  if [ "$action" = disable ]; then
    "$setup" enable "$rt" > "$work/out" 2>&1 || { cat "$work/out"; fail "$name: enable"; }
  fi
  (cd "$rt" && as_user sh -c "$plant")
  # shellcheck disable=SC2086 # the action may carry --session
  XDG_CONFIG_HOME="$work/xdg" "$setup" $action "$rt" > "$work/out" 2>&1 || true
  [ "$(outside)" = "$before" ] || { cat "$work/out"; diff <(echo "$before") <(outside); fail "$name: a file outside the folder changed"; }
  [ "$(etc_files)" = "$wants" ] || { cat "$work/out"; etc_files; fail "$name: files under /etc"; }
done

# The owner has no name: the service runs as the owner's numbers.
fresh
"$setup" enable "$rt" > "$work/out" 2>&1 || { cat "$work/out"; fail "enable"; }
printf '[Service]\nUser=%s\nGroup=%s\n' $user $user | diff - <(grep -v '^#' "$work/etc-upper/$dropin") || fail "the drop-in"
[ "$(stat -c %u "$rt/sentor")" = $user ] && cmp -s "$rt/sentor" "$sentor" || fail "the copy is not the owner's"

# Root setting up the owner's session service works in the folder with the owner's rights too.
fresh
XDG_CONFIG_HOME="$work/xdg" "$setup" enable --session "$rt" > "$work/out" 2>&1 || { cat "$work/out"; fail "enable --session"; }
[ "$(stat -c %u "$rt/sentor")" = $user ] || fail "root's session set-up: the copy is not the owner's"

# The folder swapped for a link to another installation while root disables it.
touch "$work/swap-on-disable"
"$setup" disable "$rt" > "$work/out" 2>&1 && fail "disable went on in a folder that was replaced"
grep -qF "replaced meanwhile" "$work/out" || { cat "$work/out"; fail "the swap was not named"; }
[ "$(outside)" = "$before" ] || fail "the swap: a file outside the folder changed"
[ -z "$(etc_files)" ] || fail "the swap: disable left files under /etc"

# Settings for the instance, quoted for systemd's environment files.
fresh
odd="$work/m \"1\" \$HOME \\x \`id\`.prom"
"$setup" enable "--metrics=$odd" "--evidence=$work/evidence" --backoff=600 --close-grace=5 "$rt" > "$work/out" 2>&1 ||
  { cat "$work/out"; fail "enable with settings"; }
settings="${dropin%/*}/settings.conf"
[ "$(etc_files)" = "$(printf '%s\n' "$envfile" "$dropin" "$settings" | sort)" ] || { etc_files; fail "settings: files under /etc"; }
# The instance name's backslashes, matched as a glob, are escaped.
grep -qxF "EnvironmentFile=/etc/sentor/${escaped//\\/\\\\}.env" "$work/etc-upper/$settings" || { cat "$work/etc-upper/$settings"; fail "the drop-in of the settings"; }
grep -qxF "SENTOR_METRICS=\"$work/m \\\"1\\\" \\\$HOME \\\\x \\\`id\\\`.prom\"" "$work/etc-upper/$envfile" &&
  grep -qxF "SENTOR_EVIDENCE=\"$work/evidence\"" "$work/etc-upper/$envfile" &&
  grep -qxF "SENTOR_BACKOFF=600" "$work/etc-upper/$envfile" &&
  grep -qxF "SENTOR_CLOSE_GRACE=5" "$work/etc-upper/$envfile" || { cat "$work/etc-upper/$envfile"; fail "the settings file"; }
"$setup" disable "$rt" > "$work/out" 2>&1 || { cat "$work/out"; fail "disable with settings"; }
[ -z "$(etc_files)" ] || { etc_files; fail "disable left its files under /etc"; }
"$setup" enable "--metrics=$work/a
b" "$rt" > "$work/out" 2>&1 && fail "a line break in --metrics was taken"
# A value out of range is a usage error, as Sentor itself would give, before anything is done.
for bad in --backoff=59 --backoff=86401 --backoff=1h --close-grace=0 --close-grace=21; do
  status=0
  "$setup" enable "$bad" "$rt" > "$work/out" 2>&1 || status=$?
  [ "$status" -eq 2 ] && [ -z "$(etc_files)" ] || fail "$bad: status $status"
done

# disable and the package's purge remove the installation's metrics file in the owner's folder of
# the exporter only when it is the owner's regular file and starts with the line Sentor writes for
# this installation. The owner's plants, run in that folder; "gone" when the file is to go, else
# "left".
metrics_cases=(
  "the installation's file|printf '%s\n' \"\$LINE\" 'sentor_runtime_up 1' > m.prom|gone"
  "a link to root's file of that installation|ln -s ../../root-metrics m.prom|left"
  "root's file of that installation|root: cp ../../root-metrics m.prom|left"
  "another installation's file|echo \"# Sentor's figures for the installation /opt/other; Sentor replaces this file.\" > m.prom|left"
  "the line further down|printf 'x\n%s\n' \"\$LINE\" > m.prom|left"
  "a FIFO|mkfifo m.prom|left"
  "the folder a link to another folder with the file|mkdir ../m2 && printf '%s\n' \"\$LINE\" > ../m2/m.prom && cd .. && rmdir m && ln -s m2 m|left"
)
export LINE="# Sentor's figures for the installation $rt; Sentor replaces this file."
for case in "${metrics_cases[@]/#/disable|}" "${metrics_cases[@]/#/purge|}"; do
  IFS='|' read -r how name plant wants <<< "$case"
  name="$how: $name"
  fresh
  as_user mkdir -m 755 "$work/home/m"
  "$setup" enable "--metrics=$work/home/m/m.prom" "$rt" > "$work/out" 2>&1 || { cat "$work/out"; fail "$name: enable"; }
  case $plant in
    root:*) (cd "$work/home/m" && sh -c "${plant#root:}") ;;
    *) (cd "$work/home/m" && as_user sh -c "$plant") ;;
  esac
  if [ "$how" = disable ]; then
    timeout 100 "$setup" disable "$rt" > "$work/out" 2>&1 || { cat "$work/out"; fail "$name"; }
  else
    timeout 100 sh "$postrm" purge > "$work/out" 2>&1 || { cat "$work/out"; fail "$name"; }
  fi
  if [ "$wants" = gone ]; then
    [ ! -e "$work/home/m/m.prom" ] && grep -qF "removed the metrics file" "$work/out" || { cat "$work/out"; fail "$name: not removed"; }
  else
    [ -e "$work/home/m/m.prom" ] || [ -L "$work/home/m/m.prom" ] || fail "$name: removed"
    grep -qF "left there" "$work/out" || { cat "$work/out"; fail "$name: not said"; }
  fi
  [ "$(outside)" = "$before" ] || { cat "$work/out"; fail "$name: a file outside the folder changed"; }
  [ -z "$(etc_files)" ] || { etc_files; fail "$name: disable left files under /etc"; }
done

# Refused before anything is done: a folder whose name would add lines to a unit file (reached
# through an innocent link), and a root folder in a folder the user owns.
export W="$work" EVIL="$work/home/x
[Service]
ExecStartPre=+/bin/touch $work/pwned
#"
refusals=(
  "a line break in the folder's name|mkdir -p \"\$EVIL\" && ln -s \"\$EVIL\" \"\$W/home/innocent\"|$work/home/innocent|control character"
  "root's folder in the user's|true|$work/home/rootfolder|can change it"
  "the owner's folder open to others|chmod 777 \"\$W/home/rt\"|$work/home/rt|can change it"
)
for case in "${refusals[@]}"; do
  IFS='|' read -r name plant target says <<< "$case"
  fresh
  as_user sh -c "$plant"
  [ -d "$target" ] || mkdir "$target"
  : > "$work/systemctl.log"
  "$setup" enable "$target" > "$work/out" 2>&1 && fail "$name: enable went on"
  grep -qF "$says" "$work/out" || { cat "$work/out"; fail "$name: the reason"; }
  [ -z "$(etc_files)" ] && [ ! -s "$work/systemctl.log" ] && [ ! -e "$target/sentor" ] || fail "$name: something was done"
  [ "$(outside)" = "$before" ] || fail "$name: a file outside the folder changed"
done
! grep -rqs ExecStartPre "$work/etc-upper" && [ ! -e "$work/pwned" ] || fail "an injected line"
echo "hostile owner: ok"
