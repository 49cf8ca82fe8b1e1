#!/usr/bin/env bash
# Makes a throw-away CA and a loopback server certificate for the fakes, and
# a throw-away minisign key pair that signs the fake update packages.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
# The update signing key of this run (the test build reads update.pub).
[ -f update.pub ] || minisign -G -W -p update.pub -s update.key >/dev/null
[ -f server.pem ] && exit 0
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=MORVANE test CA" \
  -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' > ext.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile ext.cnf -out server.pem 2>/dev/null
rm -f server.csr ext.cnf
