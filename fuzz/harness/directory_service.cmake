# The Directory Service stand-in's request handling and table over a stream of datagrams.
nnc_add_fuzz_harness(directory_service harness/DirectoryServiceFuzz.cpp directory_service_core)
