#include "lookup/KestruneDlg.h"

#include "lookup/KestruneControls.h"
#include "lookup/KestruneTemplate.h"
#include "lookup/LocalComputerDetails.h"
#include "lookup/NameResolution.h"

namespace lookup {

CKestruneDlg::CKestruneDlg() : CKestruneDlg(systemResolver_) {}

CKestruneDlg::CKestruneDlg(const shell::HostResolver& resolver)
    : shell::DialogWindow(KestruneTemplate()), resolver_(resolver) {}

void CKestruneDlg::OnInitDialog() { ShowLocalComputerDetails(); }

bool CKestruneDlg::OnCommand(int controlId) {
    if (controlId != kIdResolve) return false;
    OnResolve();
    return true;
}

// When the computer's own name does not resolve, the local fields stay empty; the window still
// opens and Resolve still works.
void CKestruneDlg::ShowLocalComputerDetails() {
    const std::optional<LocalComputerDetails> details = DescribeLocalComputer(resolver_);
    if (!details) return;
    SetText(kIdMachineName, details->officialName);
    SetText(kIdAddressType, details->familyText);
    // Inserting at the count appends without sorting, so the list keeps the resolver's order
    // although it has the sorted style.
    for (const std::string& address : details->addresses) {
        ListInsert(kIdAddressList, ListCount(kIdAddressList), address);
    }
}

// Blocks the window until the resolver answers; only field 108 changes. The focus stays on
// Resolve (Enter in a field would end the window), so the answer is told to a screen reader there.
void CKestruneDlg::OnResolve() {
    const std::string answer = ResolveNameToText(resolver_, GetText(kIdDomainName));
    SetText(kIdIpAddress, answer);
    Announce(kIdResolve, answer);
}

}  // namespace lookup
