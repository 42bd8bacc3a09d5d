#!/bin/bash
# CTest's emulator for the Windows programs of the cross build: runs one under Wine with no
# display, no debug chatter, no offer to install Mono or Gecko, in $WINEPREFIX.
#
# The first Wine program of a server also starts Wine's own services, and they, like the
# server, keep every descriptor they inherit: the output pipes of the test that happened to
# start them, which CTest then waits on until the server goes. So the server is started here,
# kept for a minute after its last program, and it and the services are started with no
# descriptor of ours.
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix of the build}"
export WINEPREFIX

# Runs a command with only /dev/null for standard input, output and error, and nothing else.
detache() {
    (
        for d in /proc/self/fd/*; do
            n=${d##*/}
            [ "$n" -gt 2 ] 2>/dev/null && eval "exec $n>&-"
        done
        exec "$@" </dev/null >/dev/null 2>&1
    )
}

# Under `ctest -j` several programs start at once: one at a time makes a missing prefix or
# starts the server and its services, the others wait for it.
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        # wineboot returns before the server has written the registry: wait for that, then
        # let everything wineboot left go (nothing else runs in the new prefix yet).
        detache wineboot -i || true
        detache wineserver -w
        detache wineserver -k || true
        detache wineserver -w
    fi
    # With no display Wine makes no window at all, not even the framework's hidden message
    # window, through which other threads post to the message thread (the network's replies
    # reach the plug-in that way): its null graphics driver makes windows without a screen.
    # What was started before the setting keeps the old driver: the server and its services
    # start again (this happens once per prefix, before its first test).
    if [ ! -f "$WINEPREFIX/.pilote-graphique-null" ]; then
        detache wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
        detache wineserver -k || true
        detache wineserver -w
        touch "$WINEPREFIX/.pilote-graphique-null"
    fi
    if detache wineserver -p60; then
        detache wine cmd.exe /c exit 0
    fi
) 9>"$WINEPREFIX.verrou"

exec wine "$@"
