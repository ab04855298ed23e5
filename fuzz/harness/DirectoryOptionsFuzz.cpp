// The Directory Service stand-in's command line (--port, --reply-port, --expiry, --bind and the
// shared key's --key-file, --accept-unsigned, --send-unsigned).
// Oracle: OptionModel.h's reading by the programs' rules (options without --headless), each value
// a strict decimal in its range or a strict dotted address; the options must be those values.

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/OptionModel.h"
#include "tools/directory/DirectoryOptions.h"

namespace {

using directory::ParsedOptions;

// What the model expects of the whole command line: Run with these options, or another kind.
ParsedOptions Expect(std::span<const std::string_view> words) {
    // The third field is true, as for the windowless programs in CommandLineFuzz.cpp, so the four
    // options count without --headless. In the last list, the flag beside each name says whether a
    // value follows it.
    const fuzz::ModelSyntax syntax{false,
                                   {"--port", "--reply-port", "--expiry", "--bind"},
                                   true,
                                   {{"--key-file", true}, {"--accept-unsigned", false}, {"--send-unsigned", false}}};
    const fuzz::ModelLine line = fuzz::ModelCommandLine(syntax, words);
    // Options absent from the line keep their defaults from ParsedOptions. The kind is never set
    // to Run below, so a good line relies on that being the default.
    ParsedOptions expected;
    switch (line.kind) {
        case fuzz::ModelLine::Kind::Help: expected.kind = ParsedOptions::Kind::Help; return expected;
        case fuzz::ModelLine::Kind::Version: expected.kind = ParsedOptions::Kind::Version; return expected;
        case fuzz::ModelLine::Kind::Error: expected.kind = ParsedOptions::Kind::Error; return expected;
        // Either kind means the words were well formed, so only the values are left to judge.
        case fuzz::ModelLine::Kind::Window:
        case fuzz::ModelLine::Kind::Headless: break;
    }
    // One bad value turns the whole line into Error, so the order in which values are visited
    // cannot change the resulting kind.
    for (const auto& [option, value] : line.values) {
        bool good = true;
        // Any text is taken as a key file name: good stays true and the file is not opened here.
        if (option == "--key-file") {
            expected.key.keyFile = std::string(value);
        } else if (option == "--accept-unsigned") {
            expected.key.acceptUnsigned = true;
        } else if (option == "--send-unsigned") {
            expected.key.sendUnsigned = true;
        } else if (option == "--bind") {
            const auto bytes = fuzz::ModelDotted(value);
            good = bytes.has_value();
            if (good) expected.options.bind.bytes = *bytes;
        } else if (option == "--expiry") {
            const auto seconds = fuzz::ModelNumber(value, 1, directory::kMaxExpirySeconds);
            good = seconds.has_value();
            if (good) expected.options.expirySeconds = static_cast<int>(*seconds);
        } else {
            // Only --port and --reply-port are left here. They differ at the low end: "--port 0"
            // is accepted, while "--reply-port 0" makes the line an Error.
            const bool receive = option == "--port";
            const auto port = fuzz::ModelNumber(value, receive ? 0 : 1, 65535);
            good = port.has_value();
            if (good)
                (receive ? expected.options.port : expected.options.replyPort) = static_cast<std::uint16_t>(*port);
        }
        if (!good) {
            expected.kind = ParsedOptions::Kind::Error;
            return expected;
        }
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    std::vector<std::string> store;
    const std::vector<std::string_view> words = fuzz::TakeWords(input, store, 10);
    const ParsedOptions parsed = directory::ParseOptions(words);
    const ParsedOptions expected = Expect(words);
    FUZZ_CHECK(parsed.kind == expected.kind);
    // Checked in both directions: an Error must carry a message, and Run, Help or Version must
    // not. The wording itself is not compared.
    FUZZ_CHECK((parsed.kind == ParsedOptions::Kind::Error) == !parsed.error.empty());
    // Fields are compared for Run alone, since Expect may stop partway: for "--port 80 --expiry 0"
    // it can return Error with port 80 already stored.
    if (parsed.kind == ParsedOptions::Kind::Run) {
        FUZZ_CHECK(parsed.options.bind == expected.options.bind);
        FUZZ_CHECK(parsed.options.port == expected.options.port);
        FUZZ_CHECK(parsed.options.replyPort == expected.options.replyPort);
        FUZZ_CHECK(parsed.options.expirySeconds == expected.options.expirySeconds);
        FUZZ_CHECK(parsed.key.keyFile == expected.key.keyFile);
        FUZZ_CHECK(parsed.key.acceptUnsigned == expected.key.acceptUnsigned);
        FUZZ_CHECK(parsed.key.sendUnsigned == expected.key.sendUnsigned);
    }
    return 0;
}
