/*
 * Lays out the client's game window as one constant table: a row gives a control's id, kind, text,
 * position, size and style, and a name for it where its own text is empty. The style sets and grid
 * coordinates above the table feed its rows, and kTemplate joins the table to the window's
 * caption, size and placement. QuilletTemplate hands out that one shared object. A row's place
 * matters as much as its coordinates: moving it changes the path of the Tab key, which starts at
 * Done.
 */
#include "game/client/QuilletTemplate.h"

#include "game/client/QuilletControls.h"

namespace game::client {
namespace {

using shell::ControlKind;
using shell::ControlSpec;
using shell::kNoControlId;

// Tab stops are given by style, so a control built from a set without kTabStop, such as kShowField
// or kShowBox, does not ask for one.
constexpr std::uint32_t kButton = shell::kTabStop;
// Shared by the two buttons that act on the server, registering the alias and selecting a player;
// Done and the cells do without the default mark.
constexpr std::uint32_t kDefault = shell::kTabStop | shell::kDefaultButton;
constexpr std::uint32_t kShowField = shell::kBorder | shell::kReadOnly | shell::kAutoHorizontalScroll;
// Differs from kShowField in wrapping over lines instead of scrolling sideways. The opponent's
// alias and the game status use it.
constexpr std::uint32_t kShowBox = shell::kBorder | shell::kReadOnly | shell::kMultiline;
// The two connection fields (2036, 2037) are plain edits: unlike the game fields, not read-only.
constexpr std::uint32_t kContactField = shell::kBorder | shell::kAutoHorizontalScroll;
constexpr std::uint32_t kStatusBox = shell::kMultiline | shell::kBorderless;
// With kSorted an entry's position need not be the order in which it was added, which is why
// QuilletDlg keeps its exact bytes in the list's order and not in the order of arrival.
constexpr std::uint32_t kList = shell::kTabStop | shell::kBorder | shell::kSorted | shell::kVerticalScroll |
                                shell::kNotify | shell::kNoIntegralHeight;
constexpr std::uint32_t kCell = shell::kTabStop | shell::kFlat;

// One unit more than the step between columns (35 - 7 = 28), so neighbouring cells overlap by one
// unit and their edges fall together. Change the width and the columns as a pair.
constexpr int kCellWidth = 29;
constexpr int kColumn0 = 7, kColumn1 = 35, kColumn2 = 63;
// The steps are 25 and 24, each one less than the height of the row above: row 0 ends at 165 + 26
// = 191 while row 1 starts at 190, and row 1 ends at 215 while row 2 starts at 214.
constexpr int kRow0 = 165, kRow1 = 190, kRow2 = 214;
constexpr int kTopRowHeight = 26, kRowHeight = 25;

// Template order is tab order.
constexpr ControlSpec kControls[] = {
    {kIdDone, ControlKind::PushButton, "Done", 114, 227, 71, 13, kButton},

    {kNoControlId, ControlKind::GroupBox, "Connect configuration", 5, 2, 195, 53, shell::kNoStyle},
    {kNoControlId, ControlKind::Label, "Port (decimal)", 13, 15, 47, 8, shell::kNoStyle},
    {kIdPort, ControlKind::Edit, "", 62, 13, 28, 12, shell::kEditFieldStyle, "Port (decimal)"},
    {kNoControlId, ControlKind::Label, "Contact with Directory Service", 93, 10, 103, 8, shell::kNoStyle},
    {kIdDirectoryContact, ControlKind::Edit, "", 93, 19, 103, 12, kContactField, "Contact with Directory Service"},
    {kNoControlId, ControlKind::Label, "Server IP address", 13, 28, 62, 8, shell::kNoStyle},
    {kIdAddress1, ControlKind::Edit, "", 13, 37, 20, 12, shell::kEditFieldStyle, "Server IP address, number 1"},
    {kNoControlId, ControlKind::Label, ".", 37, 40, 4, 8, shell::kNoStyle},
    {kIdAddress2, ControlKind::Edit, "", 44, 36, 20, 12, shell::kEditFieldStyle, "Server IP address, number 2"},
    {kNoControlId, ControlKind::Label, ".", 68, 40, 4, 8, shell::kNoStyle},
    {kIdAddress3, ControlKind::Edit, "", 76, 36, 20, 12, shell::kEditFieldStyle, "Server IP address, number 3"},
    {kNoControlId, ControlKind::Label, ".", 100, 40, 4, 8, shell::kNoStyle},
    {kIdAddress4, ControlKind::Edit, "", 108, 36, 20, 12, shell::kEditFieldStyle, "Server IP address, number 4"},
    {kIdConnectionStatus, ControlKind::Edit, "", 132, 32, 64, 19, kStatusBox, "Connect configuration"},

    {kNoControlId, ControlKind::GroupBox, "Player Alias", 5, 56, 195, 26, shell::kNoStyle},
    {kIdAlias, ControlKind::Edit, "", 13, 65, 69, 12, shell::kEditFieldStyle, "Player Alias"},
    {kIdRegisterAlias, ControlKind::PushButton, "Register Alias with Server", 98, 64, 96, 14, kDefault},

    {kNoControlId, ControlKind::GroupBox, "Available Players", 5, 84, 195, 75, shell::kNoStyle},
    {kIdPlayerList, ControlKind::ListBox, "", 12, 94, 76, 61, kList, "Available Players"},
    {kIdSelectPlayer, ControlKind::PushButton, "Select Highlighted Player", 98, 95, 96, 14, kDefault},
    {kNoControlId, ControlKind::Label, "Opponent alias", 111, 117, 69, 8, shell::kNoStyle},
    {kIdOpponent, ControlKind::Edit, "", 111, 127, 69, 12, kShowBox, "Opponent alias"},

    {CellId(0), ControlKind::PushButton, "", kColumn0, kRow0, kCellWidth, kTopRowHeight, kCell, "row 1, column 1"},
    {CellId(1), ControlKind::PushButton, "", kColumn1, kRow0, kCellWidth, kTopRowHeight, kCell, "row 1, column 2"},
    {CellId(2), ControlKind::PushButton, "", kColumn2, kRow0, kCellWidth, kTopRowHeight, kCell, "row 1, column 3"},
    {CellId(3), ControlKind::PushButton, "", kColumn0, kRow1, kCellWidth, kRowHeight, kCell, "row 2, column 1"},
    {CellId(4), ControlKind::PushButton, "", kColumn1, kRow1, kCellWidth, kRowHeight, kCell, "row 2, column 2"},
    {CellId(5), ControlKind::PushButton, "", kColumn2, kRow1, kCellWidth, kRowHeight, kCell, "row 2, column 3"},
    {CellId(6), ControlKind::PushButton, "", kColumn0, kRow2, kCellWidth, kRowHeight, kCell, "row 3, column 1"},
    {CellId(7), ControlKind::PushButton, "", kColumn1, kRow2, kCellWidth, kRowHeight, kCell, "row 3, column 2"},
    {CellId(8), ControlKind::PushButton, "", kColumn2, kRow2, kCellWidth, kRowHeight, kCell, "row 3, column 3"},

    {kNoControlId, ControlKind::Label, "Game Status", 103, 163, 75, 8, shell::kNoStyle},
    {kIdGameStatus, ControlKind::Edit, "", 103, 172, 75, 12, kShowBox, "Game Status"},
    {kNoControlId, ControlKind::Label, "Your token is", 103, 189, 44, 8, shell::kNoStyle},
    {kIdOwnToken, ControlKind::Edit, "", 149, 187, 9, 12, kShowField, "Your token is"},
    {kNoControlId, ControlKind::Label, "Move Status", 103, 201, 75, 8, shell::kNoStyle},
    {kIdMoveStatus, ControlKind::Edit, "", 103, 210, 75, 12, kShowField, "Move Status"},
};

constexpr int kWindowWidth = 205;
// Must stay below the lowest control: Done ends at 227 + 13 = 240 and the last row of cells at 214
// + 25 = 239.
constexpr int kWindowHeight = 244;

// The caption goes in as a bare pointer, which drops its length, so the text behind kWindowCaption
// has to end with a NUL.
const shell::DialogTemplate kTemplate{
    kQuilletTemplateId,
    kWindowCaption.data(),
    kWindowWidth,
    kWindowHeight,
    /*hasCloseBox=*/false,
    shell::WindowPlacement::AtTemplateOrigin,
    kControls,
};

}  // namespace

// The reference stays valid for the whole run, because kTemplate has static storage.
const shell::DialogTemplate& QuilletTemplate() { return kTemplate; }

}  // namespace game::client
