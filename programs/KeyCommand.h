#pragma once
// lan-noughts-crosses-key: makes and edits the shared key file. Its commands:
//   new FILE          a new file with one new key; prints the key's identifier
//   add FILE          a second new key after the first (the first still signs); prints its id
//   promote FILE ID   makes key ID the first, the one that signs
//   drop FILE ID      removes key ID (not the only one)
//   list FILE         prints the identifiers in order, the signing one first
// No key is ever printed. Status 0 when done, 1 with one line "PROGRAM: FILE: cause" when the
// file cannot be made, read or edited, 2 with the usage after a wrong command line.

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace programs {

inline constexpr std::string_view kKeyCommandProgram = "lan-noughts-crosses-key";

std::string KeyCommandUsage();
// `arguments` are those after the program's name.
int RunKeyCommand(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace programs
