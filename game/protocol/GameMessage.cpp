/*
 * Turns game messages into fixed-size records and back, and makes the messages the two sides send.
 * Each field has its own offset, integers are little-endian and text is padded with zero bytes, so
 * encoding and decoding must go through the same offsets. The Make functions fill only the fields
 * their type needs and leave the others at GameMessage's defaults.
 */
#include "game/protocol/GameMessage.h"

#include <algorithm>
#include <cstring>

#include "game/protocol/Utf8Sequence.h"
#include "shell/net/LittleEndian.h"

namespace game {
namespace {

void PutInt32(GameRecord& record, std::size_t offset, std::int32_t value) {
    // The cast keeps the bit pattern, so negative values survive the trip: -1 is written as FF FF
    // FF FF and GetInt32 gives -1 back.
    shell::PutLittleEndian32(std::span(record).subspan(offset).first<4>(), static_cast<std::uint32_t>(value));
}

std::int32_t GetInt32(std::span<const std::uint8_t, kGameMessageSize> record, std::size_t offset) {
    return static_cast<std::int32_t>(shell::GetLittleEndian32(record.subspan(offset).first<4>()));
}

// Copies at most size - 1 characters, so the field always keeps a terminating NUL.
void PutText(GameRecord& record, std::size_t offset, std::size_t size, std::string_view text) {
    // Relies on the record being zeroed beforehand: no NUL is written here, and the bytes after
    // the text are left as they are.
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(record.data() + offset, text.data(), length);
}

std::string GetText(std::span<const std::uint8_t, kGameMessageSize> record, std::size_t offset, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(record.data() + offset);
    // The search stops at the field's end, so a field without a NUL yields all its `size` bytes
    // and never runs into the next one.
    const auto* end = std::find(begin, begin + size, '\0');
    return std::string(begin, end);
}

}  // namespace

GameRecord EncodeGameMessage(const GameMessage& message) {
    GameRecord record{};
    PutInt32(record, kTypeOffset, message.type);
    PutText(record, kNameOffset, kNameFieldSize, message.name);
    PutText(record, kPlayerListOffset, kPlayerListFieldSize, message.playerList);
    PutInt32(record, kCellOffset, message.cell);
    PutInt32(record, kResultOffset, message.result);
    PutInt32(record, kTokenOffset, message.token);
    record[kMovesFirstOffset] = message.movesFirst;
    return record;
}

// Values are taken as received, without a range check: type, cell, result and token may hold any
// 32-bit number, and the caller has to judge them.
GameMessage DecodeGameMessage(std::span<const std::uint8_t, kGameMessageSize> record) {
    GameMessage message;
    message.type = GetInt32(record, kTypeOffset);
    message.name = GetText(record, kNameOffset, kNameFieldSize);
    message.playerList = GetText(record, kPlayerListOffset, kPlayerListFieldSize);
    message.cell = GetInt32(record, kCellOffset);
    message.result = GetInt32(record, kResultOffset);
    message.token = GetInt32(record, kTokenOffset);
    message.movesFirst = record[kMovesFirstOffset];
    return message;
}

// Counts bytes, so a character of several bytes at the limit may be split; CutAliasAtCharacter
// stops before it instead.
std::string CutAlias(std::string_view alias) { return std::string(alias.substr(0, kMaxAliasLength)); }

std::string CutAliasAtCharacter(std::string_view alias) {
    std::size_t end = 0;
    while (end < alias.size()) {
        const std::size_t length = ReadUtf8Sequence(alias.substr(end)).length;
        // With one byte of room left, a two-byte character is dropped whole. The loop needs a
        // length of at least 1 each time to come to an end.
        if (end + length > kMaxAliasLength) break;
        end += length;
    }
    return std::string(alias.substr(0, end));
}

GameMessage MakeNameMessage(GameMessageType type, std::string_view name) {
    GameMessage message;
    message.type = type;
    message.name = CutAlias(name);
    return message;
}

GameMessage MakeCellMessage(GameMessageType type, std::int32_t cell) {
    GameMessage message;
    message.type = type;
    message.cell = cell;
    return message;
}

GameMessage MakeGameStart(std::string_view opponent, std::int32_t token, bool movesFirst) {
    // The opponent's alias travels in the name field and is cut there to the alias limit.
    GameMessage message = MakeNameMessage(GameStart, opponent);
    message.token = token;
    message.movesFirst = movesFirst ? 1 : 0;
    return message;
}

GameMessage MakeGameOver(GameResult result) {
    GameMessage message;
    message.type = GameOver;
    message.result = result;
    return message;
}

GameMessage MakePlayerList(std::string_view list) {
    GameMessage message;
    message.type = PlayerList;
    // Cut to what the field can hold beside its NUL, so the message already equals what the
    // receiver will decode. The cut is by bytes and may fall inside an alias.
    message.playerList = std::string(list.substr(0, kPlayerListFieldSize - 1));
    return message;
}

GameMessage MakeTypeOnly(GameMessageType type) {
    GameMessage message;
    message.type = type;
    return message;
}

}  // namespace game
