#pragma once
// How a program speaks: without a key (the unkeyed wire, byte for byte as always), or with one.
// Two switches serve a rollout from no key to a key: acceptUnsigned also takes unkeyed datagrams
// and connections, sendUnsigned also sends each datagram unkeyed beside the keyed one, so that
// hosts without the key still hear it. Loaded once at start and handed to the environment; a
// daemon's reread on SIGHUP replaces the ring in place.

#include "shell/auth/KeyRing.h"

namespace shell::auth {

struct KeyPolicy {
    KeyRing ring;
    bool acceptUnsigned = false;
    bool sendUnsigned = false;

    bool Keyed() const { return !ring.Empty(); }
    // Whether an unkeyed datagram or connection is taken: always without a key.
    bool TakesUnsigned() const { return !Keyed() || acceptUnsigned; }
    // Whether each datagram also goes out unkeyed: always without a key.
    bool SendsUnsigned() const { return !Keyed() || sendUnsigned; }
    // Whether each datagram goes out keyed.
    bool SendsKeyed() const { return Keyed(); }
};

}  // namespace shell::auth
