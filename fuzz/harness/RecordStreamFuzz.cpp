// Arbitrary byte streams cut into arbitrary pieces go through the record assembler; every
// record that comes out must decode, re-encode to the same bytes where the fields are defined,
// and the assembler never holds more than one record.
// Oracle: the stream fed: the records come out whole, in order, byte for byte as they went in
// (a round trip through the assembler), and a decoded record encodes back to the same fields.

#include <cstring>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/RecordAssembler.h"

// Each round spends one input byte on a length and the bytes after it on a piece, which is fed
// until used up. `fed` keeps the whole stream and `recordsOut` counts the records taken, so
// together they locate the bytes the next record must equal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    game::RecordAssembler assembler;
    std::vector<std::uint8_t> fed;
    std::size_t recordsOut = 0;
    while (!input.Empty()) {
        // A length byte of 251 gives 251 % 250 = 1, so 2 bytes are asked for. If it was the
        // input's last byte, the piece is empty and the inner loop is skipped.
        const std::size_t pieceSize = 1 + input.Below(250);
        std::span<const std::uint8_t> piece = input.Take(pieceSize);
        fed.insert(fed.end(), piece.begin(), piece.end());
        while (!piece.empty()) {
            FUZZ_CHECK(assembler.Filled() < game::kGameMessageSize);
            const std::size_t taken = assembler.Feed(piece);
            // Taking nothing would loop here forever; taking too much would break `subspan`.
            FUZZ_CHECK(taken > 0 && taken <= piece.size());
            piece = piece.subspan(taken);
            if (assembler.IsComplete()) {
                const game::GameRecord record = assembler.Take();
                FUZZ_CHECK(std::memcmp(record.data(), fed.data() + recordsOut * game::kGameMessageSize,
                                       game::kGameMessageSize) == 0);
                ++recordsOut;
                const game::GameMessage message = game::DecodeGameMessage(record);
                FUZZ_CHECK(message.name.size() <= game::kNameFieldSize);
                FUZZ_CHECK(message.playerList.size() <= game::kPlayerListFieldSize);
                const game::GameMessage again = game::DecodeGameMessage(game::EncodeGameMessage(message));
                FUZZ_CHECK(again.type == message.type && again.cell == message.cell && again.result == message.result &&
                           again.token == message.token && again.movesFirst == message.movesFirst);
                // A raw name may decode longer than an alias, so only its first `kMaxAliasLength`
                // characters must survive re-encoding.
                FUZZ_CHECK(again.name == message.name.substr(0, game::kMaxAliasLength));
            }
        }
    }
    // Whole records have all come out, and the remainder still waits in the assembler.
    FUZZ_CHECK(recordsOut == fed.size() / game::kGameMessageSize);
    FUZZ_CHECK(assembler.Filled() == fed.size() % game::kGameMessageSize);
    return 0;
}
