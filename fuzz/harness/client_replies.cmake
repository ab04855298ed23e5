# Quillet's logic against a hostile Directory Service and game server on loopback.
nnc_add_fuzz_harness(client_replies harness/ClientRepliesFuzz.cpp game_client_logic)
