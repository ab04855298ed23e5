#pragma once
// The 196-byte record that carries everything between Zantor and Quillet. Integers are 32-bit
// little-endian whatever the host; texts end at their first NUL or at the end of their field.
//
//   offset  size  field
//        0     4  type        GameMessageType
//        4    16  name        alias, at most 15 characters and a NUL
//       20   160  playerList  aliases joined by ",", at most 159 characters and a NUL
//      180     4  cell        board cell 0 to 8
//      184     4  result      GameResult
//      188     4  token       0 or 1
//      192     1  movesFirst  1 when the receiver moves first
//      193     3  padding

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace game {

inline constexpr std::size_t kGameMessageSize = 196;
inline constexpr std::size_t kNameFieldSize = 16;
inline constexpr std::size_t kPlayerListFieldSize = 160;
inline constexpr std::size_t kMaxAliasLength = kNameFieldSize - 1;

inline constexpr std::size_t kTypeOffset = 0;
inline constexpr std::size_t kNameOffset = 4;
inline constexpr std::size_t kPlayerListOffset = 20;
inline constexpr std::size_t kCellOffset = 180;
inline constexpr std::size_t kResultOffset = 184;
inline constexpr std::size_t kTokenOffset = 188;
inline constexpr std::size_t kMovesFirstOffset = 192;

enum GameMessageType : std::int32_t {
    RegisterAlias = 0,
    PlayerList = 1,
    ChooseOpponent = 2,
    Move = 3,
    OpponentMove = 4,
    GameStart = 5,
    GameOver = 6,
    Disconnect = 7,
};

enum GameResult : std::int32_t {
    Draw = 0,
    Won = 1,
    Lost = 2,
};

inline constexpr int kBoardCells = 9;

// The token shown for a player: token 0 is the digit zero, any other is "X".
inline constexpr std::string_view kNoughtText = "0";
inline constexpr std::string_view kCrossText = "X";

using GameRecord = std::array<std::uint8_t, kGameMessageSize>;

// A decoded record. `type` holds any 32-bit value, known or not.
struct GameMessage {
    std::int32_t type = 0;
    std::string name;        // at most 15 characters
    std::string playerList;  // at most 159 characters
    std::int32_t cell = 0;
    std::int32_t result = 0;
    std::int32_t token = 0;
    std::uint8_t movesFirst = 0;
};

// Builds the record from 196 zero bytes; texts longer than their field are cut.
GameRecord EncodeGameMessage(const GameMessage& message);
GameMessage DecodeGameMessage(std::span<const std::uint8_t, kGameMessageSize> record);

// Convenience builders for the messages each side sends.
GameMessage MakeNameMessage(GameMessageType type, std::string_view name);
GameMessage MakeCellMessage(GameMessageType type, std::int32_t cell);
GameMessage MakeGameStart(std::string_view opponent, std::int32_t token, bool movesFirst);
GameMessage MakeGameOver(GameResult result);
GameMessage MakePlayerList(std::string_view list);
GameMessage MakeTypeOnly(GameMessageType type);

// The first 15 bytes of an alias, as `name` carries it.
std::string CutAlias(std::string_view alias);
// A typed alias as it goes out in RegisterAlias: its UTF-8 text cut to at most 15 bytes at a
// character boundary, so that no character is sent in half. A byte that does not belong to a
// well-formed UTF-8 sequence counts as one character.
std::string CutAliasAtCharacter(std::string_view alias);

}  // namespace game
