#!/usr/bin/env bash
# Black-box checks of `orva-agenda-cli probe` against the loopback HTTPS test server. The tool
# trusts only its built-in public roots, so the throw-away test CA is never accepted.
# Usage: probe.sh PATH/TO/orva-agenda-cli
set -u
cli="$1"
support="$(cd "$(dirname "$0")/../support" && pwd)"
work="$(mktemp -d)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
sh "$support/make_test_ca.sh" "$work/pki" || { echo "FAIL: test CA"; exit 1; }

failures=0
checks=0
# start_server ARGS...: starts https_test_server.py and sets $port.
start_server() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    # The port of the server before must not be read for this one's: the new server's output
    # replaces the file only once it has started.
    rm -f "$work/port"
    python3 "$support/https_test_server.py" --cert "$work/pki/server.pem" \
        --key "$work/pki/server.key" "$@" >"$work/port" &
    server_pid=$!
    for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
    port="$(head -n 1 "$work/port")"
}
# expect NAME STATUS STDOUT -- ARGS...
expect() {
    local name="$1" status="$2" want="$3"
    shift 4
    local out got
    out="$("$cli" probe "$@" 2>/dev/null)"; got=$?
    checks=$((checks + 1))
    if [ "$got" != "$status" ] || [ "$out" != "$want" ]; then
        failures=$((failures + 1))
        printf 'FAIL %s: status %s (want %s)\n--- got\n%s\n--- want\n%s\n' \
            "$name" "$got" "$status" "$out" "$want"
    fi
}
record() {  # record URL ADDRESS_OK LATENCY MESSAGE
    printf '{\n  "url": "%s",\n  "address_ok": %s,\n  "web_ok": false,\n  "backend_ok": false,\n  "latency_ms": %s,\n  "message": "%s"\n}' \
        "$1" "$2" "$3" "$4"
}

expect refused_address 1 "$(record " http://agenda.example.org" false 0 \
    "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.")" -- " http://agenda.example.org"
expect empty_address 1 "$(record "" false 0 "Indiquez l’adresse Web de votre institution.")" -- ""

start_server --body '{"service":"orva-web","reachable":true,"backend_reachable":true}'
expect private_root 1 "$(record "https://127.0.0.1:$port/" true 0 \
    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.")" -- "127.0.0.1:$port/platform/"
# The variables of the system store do not add roots either.
SSL_CERT_FILE="$work/pki/ca.pem" SSL_CERT_DIR="$work/pki" CURL_CA_BUNDLE="$work/pki/ca.pem" \
    expect private_root_with_variables 1 "$(record "https://127.0.0.1:$port/" true 0 \
    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.")" -- "127.0.0.1:$port"

start_server --mode no-handshake
expect timeout 1 "$(record "https://127.0.0.1:$port/" true 0 \
    "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.")" -- --timeout 1 "https://127.0.0.1:$port"

expect no_address 2 "" --
expect bad_timeout 2 "" -- "agenda.example.org" --timeout 0
expect timeout_not_a_number 2 "" -- "agenda.example.org" --timeout 1.5
expect two_addresses 2 "" -- "a.example.org" "b.example.org"

echo "[ summary ] cli probe: $((checks - failures))/$checks checks passed"
[ "$failures" -eq 0 ]
