/*
 * Describes the lookup window as constants fixed at compile time. The control table places two
 * group boxes, one above the other, and the fields that lie within them. The window code fills
 * those fields through their identifiers, so a row can move freely but must keep its identifier.
 * The dialog's constructor passes the finished template to its base class.
 */
#include "lookup/KestruneTemplate.h"

#include <array>

#include "lookup/KestruneControls.h"

namespace lookup {
namespace {

using shell::ControlKind;
using shell::ControlSpec;
using shell::kNoControlId;

// The dialog's OnCommand returns false for this list's identifier, so it does nothing of its own
// when an entry is chosen.
constexpr std::uint32_t kAddressListStyle = shell::kBorder | shell::kVerticalScroll | shell::kSorted | shell::kNotify |
                                            shell::kNoIntegralHeight | shell::kTabStop;

// Template order is the tab order: "Done" comes first so that it takes the initial focus.
// No control carries kDefaultButton, so Enter in an edit field is the frame's OK command.
constexpr std::array kControls = {
    ControlSpec{kIdDone, ControlKind::PushButton, "Done", 165, 67, 31, 22, shell::kTabStop},
    ControlSpec{kNoControlId, ControlKind::Label, "Machine name", 14, 22, 46, 8, shell::kNoStyle},
    ControlSpec{kIdMachineName, ControlKind::Edit, "", 67, 20, 89, 12, shell::kReadOnlyFieldStyle, "Machine name"},
    ControlSpec{kNoControlId, ControlKind::Label, "Address Type", 14, 37, 45, 8, shell::kNoStyle},
    ControlSpec{kIdAddressType, ControlKind::Edit, "", 67, 36, 62, 12, shell::kReadOnlyFieldStyle, "Address Type"},
    ControlSpec{kIdAddressList, ControlKind::ListBox, "", 68, 52, 61, 77, kAddressListStyle, "Address list"},
    ControlSpec{kNoControlId, ControlKind::Label, "Address list", 14, 53, 38, 8, shell::kNoStyle},
    ControlSpec{kNoControlId, ControlKind::Label, "Domain Name", 12, 161, 44, 8, shell::kNoStyle},
    ControlSpec{kIdDomainName, ControlKind::Edit, "", 61, 159, 131, 12, shell::kEditFieldStyle, "Domain Name"},
    ControlSpec{kNoControlId, ControlKind::Label, "IP Address", 12, 183, 36, 8, shell::kNoStyle},
    ControlSpec{kIdIpAddress, ControlKind::Edit, "", 61, 181, 132, 12, shell::kReadOnlyFieldStyle, "IP Address"},
    ControlSpec{kIdResolve, ControlKind::PushButton, "Resolve", 60, 199, 62, 14, shell::kTabStop},
    ControlSpec{kNoControlId, ControlKind::GroupBox, "Local computer address details", 7, 7, 154, 132, shell::kNoStyle},
    ControlSpec{kNoControlId, ControlKind::GroupBox, "Name to IP address resolver", 7, 140, 191, 78, shell::kNoStyle},
};

// The lower group box fixes the height: it starts at 140 and is 78 high, so it ends at 218,
// exactly the window's. A row added below it needs a larger value here.
constexpr shell::DialogTemplate kTemplate{
    kKestruneTemplateId, "Kestrune", 199, 218, false, shell::WindowPlacement::Centred, kControls,
};

}  // namespace

// The reference is to a constant with static storage, so it stays valid for the whole run and can
// be used in constructors.
const shell::DialogTemplate& KestruneTemplate() { return kTemplate; }

}  // namespace lookup
