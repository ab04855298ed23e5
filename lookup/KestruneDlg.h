#pragma once
// Kestrune's window: shows how the resolver sees the local computer, and resolves typed names.

#include "shell/frame/DialogWindow.h"
#include "shell/net/HostResolver.h"

namespace lookup {

class CKestruneDlg final : public shell::DialogWindow {
public:
    // The system resolver.
    CKestruneDlg();
    // Any resolver; it must outlive the window.
    explicit CKestruneDlg(const shell::HostResolver& resolver);

    void OnInitDialog() override;
    bool OnCommand(int controlId) override;

private:
    void ShowLocalComputerDetails();
    void OnResolve();

    shell::SystemHostResolver systemResolver_;
    const shell::HostResolver& resolver_;
};

}  // namespace lookup
