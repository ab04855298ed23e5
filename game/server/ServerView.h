#pragma once
// What the server's logic needs of its window. ServerCore reaches the screen only through these
// calls, so it runs and is tested without any window.

#include <string>
#include <string_view>

#include "shell/net/LocalAddress.h"

namespace game::server {

// Caption of every box that ShowError opens.
inline constexpr std::string_view kServerErrorCaption = "CNoughtsCrossesSERVER";
// The operation that ShowRepeatedError and ShowOperationWorks name for a failed accept.
inline constexpr std::string_view kAcceptOperation = "accept";
// Caption of the box that a failed local address lookup shows.
inline constexpr std::string_view kLookupFailureCaption = "Server";

// The local address lookup reports its failure through the view as well.
class ServerView : public virtual shell::LookupFailureSink {
public:
    ~ServerView() override = default;

    // A new last line of the event list.
    virtual void AppendEvent(std::string_view text) = 0;
    // "Number of connected clients" and "Number of active games".
    virtual void ShowClientCount(int count) = 0;
    virtual void ShowGameCount(int count) = 0;
    // A modal box captioned kServerErrorCaption; returns once the operator has closed it.
    virtual void ShowError(std::string_view text) = 0;
    // A socket call that fails on every tick while its cause lasts (`operation` "accept"), with
    // its socket error. The window shows the box as ShowError does; a view without boxes may
    // report such a failure its own way.
    virtual void ShowRepeatedError(std::string_view text, std::string_view /*operation*/, int /*error*/) {
        ShowError(text);
    }
    // The same call worked (after failures or not).
    virtual void ShowOperationWorks(std::string_view /*operation*/) {}
    // Field 1088, the address the server listens on.
    virtual void ShowLocalAddress(std::string_view text) = 0;
    virtual std::string GetPortText() const = 0;
    virtual void SetPortText(std::string_view text) = 0;
    virtual void EnablePortField(bool enabled) = 0;
    virtual void EnableServerButton(bool enabled) = 0;
    // The window's periodic timers; starting a running timer restarts it.
    virtual void StartTimer(int timerId, int periodMs) = 0;
    virtual void StopTimer(int timerId) = 0;
};

}  // namespace game::server
