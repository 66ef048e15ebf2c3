#!/usr/bin/env bash
# Black-box checks of orva-agenda-cli's core subcommands: output, standard error and exit status.
# Usage: core_commands.sh PATH/TO/orva-agenda-cli
set -u
cli="$1"
failures=0
checks=0

# expect NAME STATUS STDOUT STDERR -- ARGS...   ("*" for STDOUT or STDERR: anything)
expect() {
    local name="$1" status="$2" want_out="$3" want_err="$4"
    shift 5
    local out err got
    out="$("$cli" "$@" 2>/tmp/orva-cli-err.$$)"; got=$?
    err="$(cat /tmp/orva-cli-err.$$)"; rm -f /tmp/orva-cli-err.$$
    checks=$((checks + 1))
    # "*" accepts any text.
    if [ "$got" != "$status" ] || { [ "$want_out" != "*" ] && [ "$out" != "$want_out" ]; } ||
        { [ "$want_err" != "*" ] && [ "$err" != "$want_err" ]; }; then
        failures=$((failures + 1))
        printf 'FAIL %s: status %s (want %s)\n  stdout: %q (want %q)\n  stderr: %q (want %q)\n' \
            "$name" "$got" "$status" "$out" "$want_out" "$err" "$want_err"
    fi
}

expect normalize_ok 0 "https://agenda.example.org:8443/" "" -- normalize "  Agenda.Example.org:8443/x "
expect normalize_http 1 "" "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment." -- normalize "http://agenda.example.org"
expect normalize_empty 1 "" "Indiquez l’adresse Web de votre institution." -- normalize "  "
expect normalize_invalid 1 "" "Adresse de serveur invalide." -- normalize "https://"
expect deeplink_ok 0 "/agenda/notes/" "" -- deeplink "orva-agenda://open?path=%2Fagenda%2Fnotes%2F"
expect deeplink_refused 1 "" "" -- deeplink "orva-agenda://open?path=/admin/"
# The path is checked again once its dot segments are resolved, as the window would load it.
expect deeplink_dot_segments_leave 1 "" "" -- deeplink "orva-agenda://open?path=/agenda/../admin/"
expect deeplink_dot_segments_settings_route 1 "" "" -- \
    deeplink "orva-agenda://open?path=/agenda/../__orva_desktop_server_settings__"
expect deeplink_encoded_dot_segments_install_route 1 "" "" -- \
    deeplink "orva-agenda://open?path=%2Fagenda%2F%252E%252e%2F__orva_update__%2Finstall"
expect deeplink_dot_segments_within 0 "/agenda/x/../notes/" "" -- \
    deeplink "orva-agenda://open?path=/agenda/x/../notes/"

config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
defaults='{
  "version": 1,
  "active": "",
  "auto_open": true,
  "servers": [],
  "window": {
    "width": 1440.0,
    "height": 920.0,
    "maximized": false,
    "zoom": 1.0
  }
}'
expect settings_absent 0 "$defaults" "" -- settings --config-dir "$config/none"
printf 'agenda.example.org\n' >"$config/server-url.txt"
printf '{"version": 3, "window": {"width": 100, "height": 100000, "zoom": 9}}' >"$config/desktop-settings.json"
expect settings_repaired 0 '{
  "version": 1,
  "active": "https://agenda.example.org/",
  "auto_open": true,
  "servers": [
    {
      "url": "https://agenda.example.org/",
      "label": "agenda.example.org",
      "last_ok": 0,
      "last_latency_ms": 0,
      "last_opened": 0
    }
  ],
  "window": {
    "width": 860.0,
    "height": 4320.0,
    "maximized": false,
    "zoom": 2.0
  }
}' "" -- settings --config-dir "$config"
XDG_CONFIG_HOME="$config/xdg" expect settings_default_dir 0 "$defaults" "" -- settings
expect unknown_command 2 "" "*" -- frobnicate
expect help 0 "*" "" -- --help

echo "[ summary ] orva-agenda-cli core commands: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
