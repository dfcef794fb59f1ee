#!/usr/bin/env bash
# Writes test_tls.h beside this script: a certificate authority made only for the tests and a
# server certificate it signed for "localhost" (the name the tests' account address uses; no IP
# address in it, so "127.0.0.1" does not match), both valid for 100 years, EC P-256 keys.
# Nothing outside the tests trusts this authority, and its key is thrown away once it has signed;
# a test adds it to the TLS defaults of its own process. Run it again only to replace them: bash tests/support/make_test_tls.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ca.key 2>/dev/null
openssl req -x509 -new -key ca.key -sha256 -days 36500 -subj "/CN=Talvix Test Authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out ca.pem
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out server.key 2>/dev/null
openssl req -new -key server.key -subj "/CN=localhost" -out server.csr
cat >server.ext <<'EOF'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost
EOF
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 36500 \
    -extfile server.ext -out server.pem 2>/dev/null
openssl verify -CAfile ca.pem -verify_hostname localhost server.pem >/dev/null

constant() { # name, file
    printf 'inline const QByteArray %s = R"(%s)";\n' "$1" "$(cat "$2")"
}
{
    cat <<'EOF'
#pragma once

// Written by make_test_tls.sh (see there): a certificate authority that only the tests trust and
// a server certificate for "localhost" that it signed, with the server's key.

#include <QByteArray>

namespace talvix::test {

EOF
    constant kTestAuthorityCertificate ca.pem
    constant kLocalhostCertificate server.pem
    constant kLocalhostKey server.key
    printf '\n} // namespace talvix::test\n'
} >"$here/test_tls.h"
