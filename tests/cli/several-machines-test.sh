#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# tests/cli/several-machines-test.sh PROGRAM PICTURE
# Runs the README's recipe for several machines for real: GNU parallel -S hands the
# files to PROGRAM over ssh, on a private sshd at 127.0.0.2 with its own host key,
# client key and configuration in a temporary folder (the machine's ssh setup is not
# touched). The names hold blanks, non-ASCII letters and shell characters, the caption
# a blank; every picture must come out with the bytes of a one-process run. Exits 77
# (skipped) where sshd, ssh or GNU parallel is missing or sshd cannot run.
set -euo pipefail
program="$(realpath "$1")" picture="$(realpath "$2")"
# With QUORVEL_NO_SKIP set (CI) a missing package fails the test instead.
skip() {
  if [ -n "${QUORVEL_NO_SKIP:-}" ] && [ "$QUORVEL_NO_SKIP" != 0 ]; then echo "FAILED (QUORVEL_NO_SKIP): $*"; exit 1; fi
  echo "SKIPPED: $*"; exit 77
}

sshd=/usr/sbin/sshd
[ -x "$sshd" ] || skip "no $sshd (openssh-server)"
for tool in ssh ssh-keygen parallel python3; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
parallel --version 2>/dev/null | grep -q 'GNU parallel' || skip "parallel is not GNU parallel"

work="$(mktemp -d)"
sshd_pid=""
cleanup() {
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; wait "$sshd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 700 "$work"
ssh-keygen -q -t ed25519 -N '' -C quorvel-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C quorvel-test-client -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.2", 0)); print(s.getsockname()[1])')" ||
  skip "no loopback address 127.0.0.2"
user="$(id -un)"

cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.2:$port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile none
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
AllowUsers $user
SetEnv XDG_CACHE_HOME=$work/cache
CONFIG
echo "[127.0.0.2]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
cat >"$work/ssh_config" <<CONFIG
Host quorvel-test
  HostName 127.0.0.2
  Port $port
  User $user
  IdentityFile $work/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
CONFIG

# Run as root, sshd wants its privilege separation folder /run/sshd, which only a
# running system service makes: give it one in a mount namespace of its own.
if [ "$(id -u)" -eq 0 ]; then
  if ! unshare --mount true 2>/dev/null; then skip "sshd needs /run/sshd, and no mount namespace can be made"; fi
  unshare --mount --propagation private sh -c \
    'mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && exec "$0" -D -e -f "$1"' \
    "$sshd" "$work/sshd_config" 2>"$work/sshd.log" &
else
  "$sshd" -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
fi
sshd_pid=$!
ssh_command="ssh -F $work/ssh_config"
for _ in $(seq 50); do
  if $ssh_command quorvel-test true 2>/dev/null; then break; fi
  if ! kill -0 "$sshd_pid" 2>/dev/null; then skip "sshd does not run: $(tr '\n' ' ' <"$work/sshd.log")"; fi
  sleep 0.1
done
$ssh_command quorvel-test true || skip "cannot log in to the private sshd: $(tr '\n' ' ' <"$work/sshd.log")"

names=("plain.jpg" "Summer at the lake.jpg" "Café Zürich – Ångström.jpg" "Tom's \$HOME; (1).jpeg"
       "  leading and trailing blanks .JPG")
options=(--no-settings --size small --caption "Summer 2026")
mkdir "$work/shared" "$work/alone"
for name in "${names[@]}"; do
  cp "$picture" "$work/shared/$name"
  cp "$picture" "$work/alone/$name"
done
(cd "$work/alone" && "$program" -q -j 1 "${options[@]}" "${names[@]}")

# The recipe of the README, with the program's path for its name and the test's host.
(cd "$work" && find "$work/shared" -name '*.[jJ][pP]*' -print0 |
  parallel -0 -q -j 1 --xargs --ssh "$ssh_command" -S quorvel-test "$program" "${options[@]}")

status=0
for name in "${names[@]}"; do
  if ! cmp -s "$work/alone/$name" "$work/shared/$name"; then
    echo "FAILED: '$name' differs from the one-process run"
    status=1
  fi
  if cmp -s "$picture" "$work/shared/$name"; then
    echo "FAILED: '$name' was not rewritten"
    status=1
  fi
done
leftover="$(find "$work/shared" -mindepth 1 | wc -l)"
[ "$leftover" -eq "${#names[@]}" ] || { echo "FAILED: the folder holds $leftover entries, not ${#names[@]}"; status=1; }
[ "$status" -ne 0 ] || echo "every picture sent over ssh came out as in a one-process run"
exit "$status"
