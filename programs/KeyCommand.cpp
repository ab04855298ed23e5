/*
 * Turns a command line into one operation on a key file. Arguments are checked completely before
 * the cryptographic library starts or a file is touched, so a wrong command line changes nothing.
 * Listing loads the file and prints from the ring; the other commands go to the key file writer
 * and share one result type. Results go to one stream and complaints to the other, both supplied
 * by the caller.
 */
#include "programs/KeyCommand.h"

#include <optional>

#include "shell/auth/KeyFile.h"
#include "shell/auth/KeyFileWriter.h"
#include "shell/auth/Sodium.h"
#include "shell/cli/CommandLine.h"
#include "shell/cli/ProgramVersion.h"

namespace programs {

namespace {

constexpr std::string_view kNew = "new";
constexpr std::string_view kAdd = "add";
constexpr std::string_view kPromote = "promote";
constexpr std::string_view kDrop = "drop";
constexpr std::string_view kList = "list";

// For mistakes in the command line itself: the cause is followed by the whole usage.
int UsageError(std::ostream& err, std::string_view error) {
    err << kKeyCommandProgram << ": " << error << "\n" << KeyCommandUsage();
    return shell::kExitUsage;
}

// For failures after the command line was accepted: one line naming the file, without the usage,
// and a different status from UsageError.
int Refused(std::ostream& err, std::string_view path, std::string_view cause) {
    err << kKeyCommandProgram << ": " << shell::auth::KeyFileRefusalLine(path, cause) << "\n";
    return shell::kExitFailure;
}

}  // namespace

std::string KeyCommandUsage() {
    const std::string program(kKeyCommandProgram);
    return "usage: " + program + " new FILE | add FILE | promote FILE ID | drop FILE ID | list FILE\n" + "       " +
           program + " --help | --version\n" +
           "\n"
           "Makes and edits the key file that lets only the LAN's own hosts be heard: zantor-server,\n"
           "vorremund-node, directory-service, Zantor, Quillet and Vorremund take it with\n"
           "--key-file FILE. A file holds one or two keys of 32 random bytes from the kernel, each on\n"
           "a line \"key ID HEX\" with its identifier ID; the first key signs, both are accepted.\n"
           "The file is made with mode 0600 and never written over; no key is ever printed.\n"
           "\n"
           "commands:\n"
           "  new FILE         a new key file with one new key; prints its ID\n"
           "  add FILE         a second new key after the first (the start of a rotation); prints its ID\n"
           "  promote FILE ID  makes key ID the first, the one that signs\n"
           "  drop FILE ID     removes key ID (the end of a rotation)\n"
           "  list FILE        the IDs in order, the one that signs first\n"
           "  --help           this text\n"
           "  --version        the version\n"
           "\n"
           "See man lan-noughts-crosses-key.\n";
}

int RunKeyCommand(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
    // Help and version are looked for in every position before anything else, so "new FILE --help"
    // prints the usage and makes no file. When both are given, the first one wins.
    for (std::string_view argument : arguments) {
        if (argument == shell::kHelpOption || argument == shell::kShortHelpOption) {
            out << KeyCommandUsage();
            return shell::kExitSuccess;
        }
        if (argument == shell::kVersionOption) {
            out << shell::VersionText(kKeyCommandProgram);
            return shell::kExitSuccess;
        }
    }
    if (arguments.empty()) return UsageError(err, "a command is needed");
    const std::string_view command = arguments[0];
    const bool takesId = command == kPromote || command == kDrop;
    if (command != kNew && command != kAdd && command != kList && !takesId) {
        return UsageError(err, "unknown command '" + std::string(command) + "'");
    }
    // The count includes the command word: "drop FILE ID" is 3 and "list FILE" is 2. An extra
    // argument is refused as well as a missing one.
    const std::size_t wanted = takesId ? 3 : 2;
    if (arguments.size() != wanted) {
        return UsageError(err, std::string(command) + (takesId ? " needs a FILE and an ID" : " needs one FILE"));
    }
    const std::string path(arguments[1]);
    // A leading dash is taken for a mistyped option, not a file name. A file that really has such
    // a name can be given as "./-name".
    if (path.empty() || path.front() == '-') return UsageError(err, "'" + path + "' is no FILE");
    std::optional<shell::auth::KeyId> id;
    if (takesId) {
        id = shell::auth::ParseKeyId(arguments[2]);
        if (!id)
            return UsageError(err, "the ID '" + std::string(arguments[2]) + "' is not 4 lowercase hexadecimal digits");
    }
    // Comes after the usage checks, so a wrong command line is still reported as one when the
    // library cannot start, and before the calls that load or edit keys.
    if (!shell::auth::StartSodium()) return Refused(err, path, "the cryptographic library cannot start");

    if (command == kList) {
        const shell::auth::KeyFileResult loaded = shell::auth::LoadKeyFile(path);
        if (!loaded.Ok()) return Refused(err, path, loaded.error);
        for (std::size_t i = 0; i < loaded.ring.Size(); ++i) {
            // Position alone decides the role: index 0 signs, any later key is only accepted. The
            // identifier is printed, never the key.
            out << shell::auth::FormatKeyId(loaded.ring.At(i)->Id()) << (i == 0 ? " signs\n" : " accepted\n");
        }
        return shell::kExitSuccess;
    }
    // Exactly one of the four calls below runs, because unknown commands and "list" have already
    // returned. Dereferencing the identifier is valid there: promote and drop get past the checks
    // only with a parsed one.
    shell::auth::KeyFileEdit edit;
    if (command == kNew) edit = shell::auth::NewKeyFile(path);
    if (command == kAdd) edit = shell::auth::AddKey(path);
    if (command == kPromote) edit = shell::auth::PromoteKey(path, *id);
    if (command == kDrop) edit = shell::auth::DropKey(path, *id);
    if (!edit.Ok()) return Refused(err, path, edit.error);
    // Only these two commands create a key, so only they have a new identifier to tell; promote
    // and drop succeed silently.
    if (command == kNew || command == kAdd) out << shell::auth::FormatKeyId(edit.id) << "\n";
    return shell::kExitSuccess;
}

}  // namespace programs
