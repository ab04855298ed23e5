# ElectionNode with its real transport on loopback: ticks, polls and datagrams from anywhere.
nnc_add_fuzz_harness(election_node harness/ElectionNodeFuzz.cpp election_core)
