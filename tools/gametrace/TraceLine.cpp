/*
 * Decodes one reassembled record and builds its text from the flow's endpoints, a name looked up
 * by type number, and the fields that the type selects.
 */
#include "tools/gametrace/TraceLine.h"

#include <array>
#include <string_view>

#include "shell/net/Ipv4.h"

namespace gametrace {
namespace {

// The position is the type number, so the order matters: type 6 reads GameOver.
constexpr std::array<std::string_view, 8> kTypeNames = {"RegisterAlias", "PlayerList", "ChooseOpponent", "Move",
                                                        "OpponentMove",  "GameStart",  "GameOver",       "Disconnect"};

// A negative number or one past the table gives Unknown, so a record with an odd type still gets
// its line.
std::string_view TypeName(std::int32_t type) {
    return type >= 0 && static_cast<std::size_t>(type) < kTypeNames.size() ? kTypeNames[static_cast<std::size_t>(type)]
                                                                           : "Unknown";
}

}  // namespace

std::string TraceLine(const TracedRecord& record) {
    const game::GameMessage m = game::DecodeGameMessage(record.bytes);
    std::string line =
        shell::FormatEndpoint(record.flow.source) + " > " + shell::FormatEndpoint(record.flow.destination);
    line.append(" ").append(TypeName(m.type));
    switch (m.type) {
        case game::RegisterAlias:
        case game::ChooseOpponent: line += " name=" + m.name; break;
        case game::PlayerList: line += " list=" + m.playerList; break;
        case game::Move:
        case game::OpponentMove: line += " cell=" + std::to_string(m.cell); break;
        case game::GameStart:
            line += " name=" + m.name + " token=" + std::to_string(m.token) +
                    " movesFirst=" + std::to_string(static_cast<int>(m.movesFirst));
            break;
        case game::GameOver: line += " result=" + std::to_string(m.result); break;
        // Disconnect has no case of its own, so it lands here with the unknown types; the number
        // is what tells those apart.
        default: line += " type=" + std::to_string(m.type); break;
    }
    return line;
}

}  // namespace gametrace
