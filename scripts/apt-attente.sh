# shellcheck shell=bash
# Sourced by setup.sh and windows.sh: apt-get calls that wait while another package install
# holds apt's locks (a fresh machine running its automatic updates, say) instead of stopping at
# once. apt-get waits for a lock itself when told how long (DPkg::Lock::Timeout), but apt 2.6's
# update stops at once on the package lists' lock while it has no lists yet (a fresh machine),
# so update is tried again while that lock is what stops it. Expects $SUDO ("" or "sudo").
#
#   MIRELUNE_ATTENTE_APT   longest wait for a lock, in seconds (default 1200)

attente_apt=${MIRELUNE_ATTENTE_APT:-1200}

# apt_get <apt-get arguments>: waits up to $attente_apt s for dpkg's lock.
apt_get() {
  $SUDO apt-get -o DPkg::Lock::Timeout="$attente_apt" "$@"
}

# apt_get_update <apt-get arguments>: apt-get update, again every 10 s while another process
# holds the lists' lock, for at most $attente_apt s.
apt_get_update() {
  local debut=$SECONDS erreurs code
  erreurs=$(mktemp)
  while :; do
    code=0
    # LC_ALL=C: the lock message is matched below.
    $SUDO env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$attente_apt" "$@" update 2>"$erreurs" || code=$?
    if [ "$code" -eq 0 ] || ! grep -q '^E: Could not get lock' "$erreurs" \
       || [ $((SECONDS - debut)) -ge "$attente_apt" ]; then
      cat "$erreurs" >&2
      rm -f "$erreurs"
      return "$code"
    fi
    echo "Another package install holds apt's lists lock; waiting for it ($((SECONDS - debut)) s so far)" >&2
    sleep 10
  done
}
