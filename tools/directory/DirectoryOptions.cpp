/*
 * Turns the command-line words into a ParsedOptions and builds the help text. ParseOptions lets
 * the shared reader sort the words by the syntax table, leaves early for help, version or a reader
 * error, then takes the key choice and converts the remaining values into DirectoryOptions. The
 * first bad value ends parsing with a message, and an option that was not given keeps its default
 * from the struct. Nothing is printed here: the caller acts on the returned kind.
 */
#include "tools/directory/DirectoryOptions.h"

#include <array>
#include <optional>

#include "shell/cli/CommandLine.h"
#include "shell/cli/KeyOptions.h"

namespace directory {
namespace {

// The options in an Error result are plain defaults, even when earlier words were valid, so
// callers must look at kind before using them.
ParsedOptions Error(std::string text) {
    ParsedOptions parsed;
    parsed.kind = ParsedOptions::Kind::Error;
    parsed.error = std::move(text);
    return parsed;
}

// The dashes belong to the names: ParseOptions compares them with the names the reader returns and
// puts them in front of its port messages, as in "--port needs 0 to 65535".
constexpr std::string_view kPortOption = "--port";
constexpr std::string_view kReplyPortOption = "--reply-port";
constexpr std::string_view kExpiryOption = "--expiry";
constexpr std::string_view kBindOption = "--bind";

// The shared reader's rules: --help or --version anywhere answers, any other word must be one
// of these options with its value, each at most once. The usage text is the stand-in's own.
constexpr std::array<shell::HeadlessOption, 4> kOptions{{
    {kPortOption, "N", ""},
    {kReplyPortOption, "N", ""},
    {kExpiryOption, "SECONDS", ""},
    {kBindOption, "ADDR", ""},
}};
// A new entry in kOptions also needs its own branch in ParseOptions, because the last branch there
// takes whatever name is left as --reply-port.
constexpr shell::CommandLineSyntax kSyntax{.program = kProgramName,
                                           .description = "",
                                           .windowless = true,
                                           .headlessOptions = kOptions,
                                           .commonOptions = shell::kKeyOptions};

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> arguments) {
    const shell::ParsedCommandLine line = shell::ParseCommandLine(kSyntax, arguments);
    ParsedOptions parsed;
    switch (line.kind) {
        case shell::ParsedCommandLine::Kind::Help: parsed.kind = ParsedOptions::Kind::Help; return parsed;
        case shell::ParsedCommandLine::Kind::Version: parsed.kind = ParsedOptions::Kind::Version; return parsed;
        case shell::ParsedCommandLine::Kind::Error: return Error(line.error);
        // Both kinds mean an ordinary start, and parsed.kind is already Run by default.
        case shell::ParsedCommandLine::Kind::Window:
        case shell::ParsedCommandLine::Kind::Headless: break;
    }
    parsed.key = shell::ReadKeyChoice(line);
    for (const auto& [option, value] : line.values) {
        // ReadKeyChoice has dealt with the key options. Without this skip, the value of --key-file
        // would reach the last branch and be read as a port number.
        if (shell::FindKeyOption(option)) continue;
        if (option == kBindOption) {
            const std::optional<shell::Ipv4Address> address = shell::ParseDotted(value);
            if (!address) return Error("--bind needs a dotted IPv4 address, not '" + std::string(value) + "'");
            parsed.options.bind = *address;
        } else if (option == kExpiryOption) {
            // With the limit of 86400, a value of 86401 or 0 gives the error, and whatever passes
            // fits an int.
            const std::optional<long> seconds = shell::ReadOptionNumber(value, 1, kMaxExpirySeconds);
            if (!seconds) return Error("--expiry needs 1 to " + std::to_string(kMaxExpirySeconds) + " seconds");
            parsed.options.expirySeconds = static_cast<int>(*seconds);
        } else {
            // Port 0 is valid only for receiving, where the system then picks a port. Answers need
            // a real destination, so --reply-port starts at 1. The upper limit keeps the cast to
            // 16 bits lossless.
            const bool receive = option == kPortOption;
            const std::optional<long> port = shell::ReadOptionNumber(value, receive ? 0 : 1, 65535);
            if (!port) return Error(std::string(option) + (receive ? " needs 0 to 65535" : " needs 1 to 65535"));
            (receive ? parsed.options.port : parsed.options.replyPort) = static_cast<std::uint16_t>(*port);
        }
    }
    return parsed;
}

std::string UsageText(std::string_view program) {
    // The second line is indented by the program name plus 8: seven for "usage: " and one for the
    // space after the name. For the 17 letters of kProgramName that is 25 columns, which puts
    // "[--key-file" right under "[--port".
    std::string text =
        "usage: " + std::string(program) + " [--port N] [--reply-port N] [--expiry SECONDS] [--bind ADDR]\n" +
        std::string(program.size() + 8, ' ') + "[--key-file FILE] [--accept-unsigned] [--send-unsigned]\n";
    // The defaults below are written out by hand, so a change to kDefaultExpirySeconds or the
    // default ports must be repeated here.
    text +=
        "\n"
        "A stand-in for the Directory Service of the noughts and crosses programs. It receives UDP\n"
        "datagrams and keeps a table of service names:\n"
        "  REGISTER:<name>:<port>  records <name> at the datagram's source address and <port>; a later\n"
        "                          REGISTER of the same name replaces the earlier one. An entry that is\n"
        "                          not registered again within the expiry time is dropped.\n"
        "  RESOLVE:<name>          is answered with 8 bytes (the IPv4 address in network order, then the\n"
        "                          port as a 32-bit little-endian number; port 0 for an unknown name),\n"
        "                          sent by unicast to the asker's address at the reply port.\n"
        "Each text ends with a NUL within the first 50 bytes. Any other datagram (wrong prefix, no NUL,\n"
        "a bad or out-of-range port, an empty name) is ignored. Every registration, expiry, answer and\n"
        "ignored datagram is one line on standard output. SIGINT or SIGTERM stops it.\n"
        "\n"
        "options:\n"
        "  --port N            UDP port to receive on (default 8008; 0 lets the system choose)\n"
        "  --reply-port N      UDP port the answers go to (default 8002)\n"
        "  --expiry SECONDS    drop an entry not registered again for this long (default 30)\n"
        "  --bind ADDR         local IPv4 address to receive on (default 0.0.0.0, all addresses;\n"
        "                      only a socket on 0.0.0.0 receives broadcasts)\n"
        "  --key-file FILE     the shared key file (man lan-noughts-crosses-key): keyed datagrams only\n"
        "  --accept-unsigned   with a key, also take unkeyed datagrams (rollout)\n"
        "  --send-unsigned     with a key, also send each answer unkeyed, beside the keyed one (rollout)\n"
        "  --help              this text\n"
        "  --version           the version\n";
    return text;
}

}  // namespace directory
