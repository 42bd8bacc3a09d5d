#!/bin/sh
# CTest's emulator for the Windows programs of the cross build: runs one under Wine with no
# display, no debug chatter, no offer to install Mono or Gecko, in $WINEPREFIX.
#
# The first Wine program of a server also starts Wine's own services, which inherit its output
# and keep it open: CTest would wait on that pipe until its timeout. So the server is started
# here, kept for a minute after its last program, and its services are started with no output.
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
: "${WINEPREFIX:?WINEPREFIX must name the build's own Wine prefix}"
export WINEPREFIX

# Under `ctest -j` several programs start at once: one of them at a time makes a missing prefix
# (wineboot, then wait until the server has written its registry) or starts the server and
# its services; the others wait for it.
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i </dev/null >/dev/null 2>&1 || true
        wineserver -w
    fi
    if wineserver -p60 </dev/null >/dev/null 2>&1; then
        wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    fi
) 9>"$WINEPREFIX.verrou"

exec wine "$@"
