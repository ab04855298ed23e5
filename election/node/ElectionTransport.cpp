#include "election/node/ElectionTransport.h"

#include <array>
#include <optional>

#include "election/node/EventLines.h"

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

void ElectionTransport::TakeWaiting() {
    if (!receiver_.IsOpen()) return;
    // Bounded, so a flood cannot hold the thread: a socket still readable afterwards is readable
    // again at the next wait.
    for (std::size_t read = 0; read < kReceiveQueueCapacity; ++read) {
        QueuedDatagram datagram;
        const shell::DatagramResult result = receiver_.ReceiveFrom(datagram.bytes);
        // Would-block or any other error: silently nothing until the next time, as a failed
        // receive has nothing to tell the user.
        if (!result.Ok()) return;
        datagram.size = static_cast<std::int32_t>(result.datagramSize);
        datagram.source = result.source.address;
        Deliver(datagram);
    }
}

ReceiveResult ElectionTransport::ReceiveOne() {
    constexpr ReceiveResult kNothingWaits{};
    constexpr ReceiveResult kNoMessage{true, std::nullopt};
    const std::optional<QueuedDatagram> datagram = queue_.Pop();
    if (!datagram) return kNothingWaits;
    // Only a datagram of exactly four bytes is a message. Longer ones are dropped whole; empty
    // ones and those of one to three bytes, which cannot fill `messageType`, are dropped too,
    // all without a line and before the test for the own address.
    if (datagram->size != static_cast<std::int32_t>(kElectionMessageSize)) return kNoMessage;
    if (datagram->source == ownAddress_) {
        view_.AddEventLine(kIgnoreSelfLine);
        return kNoMessage;
    }
    const std::optional<std::uint32_t> value = ReadMessageType(datagram->bytes);
    const std::optional<ElectionMessageType> type = value ? ToElectionMessageType(*value) : std::nullopt;
    if (!type) return kNoMessage;
    view_.AddEventLine(*type == ElectionMessageType::MasterHeartbeatMessage ? kHeartbeatReceivedLine
                                                                            : kTriggerReceivedLine);
    return {true, ReceivedElectionMessage{*type, datagram->source}};
}

void ElectionTransport::Close() { CloseBoth(); }

void ElectionTransport::CloseBoth() {
    sender_.Close();
    receiver_.Close();
    queue_.Clear();
}

}  // namespace election
