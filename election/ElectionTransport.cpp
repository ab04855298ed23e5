#include "election/ElectionTransport.h"

#include <array>
#include <optional>

#include "election/EventLines.h"

namespace election {

ElectionTransport::ElectionTransport(ElectionEnvironment environment, ElectionView& view)
    : environment_(environment), view_(view) {}

bool ElectionTransport::OpenSender() {
    return sender_.OpenBroadcastDatagram(shell::Waiting::Blocking) == shell::kNoSocketError;
}

bool ElectionTransport::OpenReceiver() {
    if (receiver_.Open(shell::SocketKind::Datagram) != shell::kNoSocketError ||
        receiver_.SetNonBlocking(true) != shell::kNoSocketError) {
        CloseBoth();
        return false;
    }
    // A failed lookup has shown its box and asked the window to end.
    const std::optional<shell::Ipv4Address> own =
        shell::LookupLocalAddress(environment_.localAddress, view_, kLookupFailureCaption);
    if (!own) {
        CloseBoth();
        return false;
    }
    ownAddress_ = *own;
    if (receiver_.Bind(environment_.receiveBind) != shell::kNoSocketError) {
        CloseBoth();
        view_.ReportError(kBindFailedText);
        return false;
    }
    return true;
}

void ElectionTransport::SendElectionMessage(ElectionMessageType type) {
    const ElectionMessage payload = EncodeElectionMessage(type);
    const int error = sender_.IsOpen() ? sender_.SendTo(payload, environment_.destination).error : shell::WSAENOTSOCK;
    if (error == shell::kNoSocketError) {
        failureReports_.OnSendSucceeded();
        view_.ReportSendWorks();
    } else {
        const bool boxDue = failureReports_.OnSendFailed();
        view_.ReportSendFailure(kSendFailedText, error, boxDue);
        if (boxDue) failureReports_.ReportClosed();
    }
    view_.AddEventLine(type == ElectionMessageType::MasterHeartbeatMessage ? kHeartbeatSentLine : kTriggerSentLine);
}

ReceiveResult ElectionTransport::ReceiveOne() {
    constexpr ReceiveResult kNothingWaits{};
    constexpr ReceiveResult kNoMessage{true, std::nullopt};
    if (!receiver_.IsOpen()) return kNothingWaits;
    std::array<std::uint8_t, kElectionMessageSize> buffer{};
    const shell::DatagramResult result = receiver_.ReceiveFrom(buffer);
    // Would-block or any other error: silently nothing until the next poll, as a failed receive
    // has nothing to tell the user.
    if (!result.Ok()) return kNothingWaits;
    // Only a datagram of exactly four bytes is a message. Longer ones are dropped whole; empty
    // ones and those of one to three bytes, which cannot fill `messageType`, are dropped too,
    // all without a line and before the test for the own address.
    if (result.datagramSize != static_cast<long>(kElectionMessageSize)) return kNoMessage;
    if (result.source.address == ownAddress_) {
        view_.AddEventLine(kIgnoreSelfLine);
        return kNoMessage;
    }
    const std::optional<std::uint32_t> value = ReadMessageType(buffer);
    const std::optional<ElectionMessageType> type = value ? ToElectionMessageType(*value) : std::nullopt;
    if (!type) return kNoMessage;
    view_.AddEventLine(*type == ElectionMessageType::MasterHeartbeatMessage ? kHeartbeatReceivedLine
                                                                            : kTriggerReceivedLine);
    return {true, ReceivedElectionMessage{*type, result.source.address}};
}

void ElectionTransport::Close() { CloseBoth(); }

void ElectionTransport::CloseBoth() {
    sender_.Close();
    receiver_.Close();
}

}  // namespace election
