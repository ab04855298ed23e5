// The programs' command lines (Zantor, Quillet, Vorremund, Kestrune and the daemons
// zantor-server and vorremund-node, each with its own option set) and the option numbers, on
// words the input chooses.
// Oracle: OptionModel.h's own reading of the rules (--help/--version anywhere, unknown, missing
// value, twice, options only with --headless, Qt's own only with a window); a value is taken iff strict decimal in
// range.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "election/daemon/HeadlessNode.h"
#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/OptionModel.h"
#include "game/server/HeadlessServer.h"
#include "shell/cli/CommandLine.h"
#include "shell/cli/KeyOptions.h"

namespace {

constexpr std::array<shell::HeadlessOption, 1> kZantorOptions{{{game::server::kPortOption, "N", ""}}};
constexpr std::array<shell::HeadlessOption, 2> kVorremundOptions{
    {{election::kOnStateOption, "COMMAND", ""}, {election::kOnStateTimeoutOption, "SECONDS", ""}}};

// The shared key's options, as the model reads them.
const std::vector<std::pair<std::string_view, bool>> kModelKeyOptions{
    {"--key-file", true}, {"--accept-unsigned", false}, {"--send-unsigned", false}};

struct Program {
    shell::CommandLineSyntax syntax;
    fuzz::ModelSyntax model;
};

// The four window programs, and the two daemons, which have no window.
const std::array<Program, 6>& Programs() {
    static const std::array<Program, 6> programs{{
        {{.program = "Zantor",
          .description = "",
          .headless = true,
          .headlessOptions = kZantorOptions,
          .commonOptions = shell::kKeyOptions},
         {true, {game::server::kPortOption}, false, kModelKeyOptions}},
        {{.program = "Quillet", .description = "", .commonOptions = shell::kKeyOptions},
         {false, {}, false, kModelKeyOptions}},
        {{.program = "Vorremund",
          .description = "",
          .headless = true,
          .headlessOptions = kVorremundOptions,
          .commonOptions = shell::kKeyOptions},
         {true, {election::kOnStateOption, election::kOnStateTimeoutOption}, false, kModelKeyOptions}},
        {{.program = "Kestrune", .description = ""}, {false, {}, false, {}}},
        {{.program = "zantor-server",
          .description = "",
          .windowless = true,
          .headlessOptions = kZantorOptions,
          .commonOptions = shell::kKeyOptions},
         {false, {game::server::kPortOption}, true, kModelKeyOptions}},
        {{.program = "vorremund-node",
          .description = "",
          .windowless = true,
          .headlessOptions = kVorremundOptions,
          .commonOptions = shell::kKeyOptions},
         {false, {election::kOnStateOption, election::kOnStateTimeoutOption}, true, kModelKeyOptions}},
    }};
    return programs;
}

fuzz::ModelLine::Kind KindOf(shell::ParsedCommandLine::Kind kind) {
    using Kind = shell::ParsedCommandLine::Kind;
    switch (kind) {
        case Kind::Window: return fuzz::ModelLine::Kind::Window;
        case Kind::Headless: return fuzz::ModelLine::Kind::Headless;
        case Kind::Help: return fuzz::ModelLine::Kind::Help;
        case Kind::Version: return fuzz::ModelLine::Kind::Version;
        case Kind::Error: return fuzz::ModelLine::Kind::Error;
    }
    return fuzz::ModelLine::Kind::Error;
}

// Ranges the programs and tools read numbers in.
constexpr std::array<std::pair<long, long>, 4> kRanges{{{1, 65535}, {0, 65535}, {1, 86400}, {0, 255}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const Program& program = Programs()[input.Below(Programs().size())];
    std::vector<std::string> store;
    const std::vector<std::string_view> words = fuzz::TakeWords(input, store, 8);

    const shell::ParsedCommandLine parsed = shell::ParseCommandLine(program.syntax, words);
    const fuzz::ModelLine expected = fuzz::ModelCommandLine(program.model, words);
    FUZZ_CHECK(KindOf(parsed.kind) == expected.kind);
    FUZZ_CHECK(parsed.error == expected.error);
    FUZZ_CHECK(parsed.values == expected.values);
    FUZZ_CHECK(parsed.toolkitOptions == expected.toolkit);

    // Zantor's --port: accepted iff a strict decimal 1 to 65535, and then that number.
    if (const std::optional<std::string_view> port = parsed.Value(game::server::kPortOption)) {
        const std::optional<std::string> text = game::server::ReadPortOption(*port);
        const std::optional<long> wanted = fuzz::ModelNumber(*port, 1, 65535);
        FUZZ_CHECK(text.has_value() == wanted.has_value());
        if (wanted) FUZZ_CHECK(*text == std::to_string(*wanted));
    }
    for (const std::string_view word : words) {
        for (const auto& [low, high] : kRanges) {
            FUZZ_CHECK(shell::ReadOptionNumber(word, low, high) == fuzz::ModelNumber(word, low, high));
        }
    }
    return 0;
}
