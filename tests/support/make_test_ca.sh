#!/bin/sh
# Creates throw-away certificate authorities and server certificates for the loopback HTTPS test
# server, in the folder given as the only argument:
#   ca.pem                         test root the tests hand to the client as its trust anchor
#   server.pem, server.key         127.0.0.1 / localhost / agenda.test, issued by ca.pem
#                                  (agenda.test: a name only the test proxy resolves)
#   rogue-ca.pem                   another root, trusted by nobody
#   rogue-server.pem, rogue-server.key   127.0.0.1 / localhost, issued by rogue-ca.pem
# Elliptic-curve keys keep generation fast; certificates expire after two days.
set -eu
dir="$1"
mkdir -p "$dir"
cd "$dir"
cat >server.ext <<'EXT'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost, DNS:agenda.test
EXT
for prefix in "" "rogue-"; do
    openssl ecparam -name prime256v1 -genkey -noout -out "${prefix}ca.key" 2>/dev/null
    openssl req -x509 -new -key "${prefix}ca.key" -sha256 -days 2 \
        -subj "/O=ORVA tests/CN=ORVA ${prefix}test root" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -out "${prefix}ca.pem" 2>/dev/null
    openssl ecparam -name prime256v1 -genkey -noout -out "${prefix}server.key" 2>/dev/null
    openssl req -new -key "${prefix}server.key" -subj "/O=ORVA tests/CN=127.0.0.1" \
        -out "${prefix}server.csr" 2>/dev/null
    openssl x509 -req -in "${prefix}server.csr" -CA "${prefix}ca.pem" -CAkey "${prefix}ca.key" \
        -set_serial "0x$(openssl rand -hex 8)" -sha256 -days 2 -extfile server.ext \
        -out "${prefix}server.pem" 2>/dev/null
    rm -f "${prefix}server.csr"
done
