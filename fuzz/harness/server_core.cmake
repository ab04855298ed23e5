# ServerCore on loopback sockets with up to twelve fake clients.
nnc_add_fuzz_harness(server_core harness/ServerCoreFuzz.cpp game_server_core)
