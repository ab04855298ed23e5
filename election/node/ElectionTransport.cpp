#include "election/node/ElectionTransport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include "election/node/EventLines.h"

namespace election {

namespace {

// A datagram as far as the queue keeps it: the first four bytes and the tail after them.
using KeptBytes = std::array<std::uint8_t, kElectionMessageSize + kQueuedTailBytes>;

}  // namespace

ElectionTransport::ElectionTransport(ElectionEnvironment environment, ElectionView& view)
    : environment_(std::move(environment)), view_(view) {
    // Without a key nothing of the wire is made: no session is drawn, the wire is today's.
    if (environment_.key != nullptr && environment_.key->Keyed()) {
        wire_ = std::make_unique<KeyedElectionWire>(*environment_.key);
    }
}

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
    if (Keyed()) {
        // A sender whose address the peers could not check would only be refused: without the
        // bind every send fails and says so.
        if (!BindKeyedSender()) sender_.Close();
        static_cast<void>(SendBytes(wire_->Hello().View(), environment_.destination));
    }
    return true;
}

bool ElectionTransport::BindKeyedSender() {
    shell::Ipv4Endpoint local;
    if (!sender_.IsOpen() || sender_.Bind({ownAddress_, 0}) != shell::kNoSocketError ||
        sender_.LocalEndpoint(local) != shell::kNoSocketError) {
        return false;
    }
    wire_->SetOwn(local);
    return true;
}

int ElectionTransport::SendBytes(std::span<const std::uint8_t> bytes, const shell::Ipv4Endpoint& to) {
    return sender_.IsOpen() ? sender_.SendTo(bytes, to).error : shell::WSAENOTSOCK;
}

std::int64_t ElectionTransport::NowMs() const {
    if (environment_.clockMs) return environment_.clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ElectionTransport::SendElectionMessage(ElectionMessageType type) {
    const ElectionMessage payload = EncodeElectionMessage(type);
    int error = shell::kNoSocketError;
    if (!Keyed()) {
        error = SendBytes(payload, environment_.destination);
    } else {
        // The sealed one first: a host with the key then takes the plain one that follows as its
        // copy, and a host without the key hears the plain one as always.
        error = SendBytes(wire_->Seal(payload).View(), environment_.destination);
        if (environment_.key->SendsUnsigned()) {
            const int plainError = SendBytes(payload, environment_.destination);
            if (error == shell::kNoSocketError) error = plainError;
        }
    }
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
        KeptBytes bytes{};
        const shell::DatagramResult result = receiver_.ReceiveFrom(bytes);
        // Would-block or any other error: silently nothing until the next time, as a failed
        // receive has nothing to tell the user.
        if (!result.Ok()) return;
        QueuedDatagram datagram;
        std::copy_n(bytes.begin(), kElectionMessageSize, datagram.bytes.begin());
        std::copy(bytes.begin() + kElectionMessageSize, bytes.end(), datagram.tail.begin());
        datagram.size = static_cast<std::int32_t>(result.datagramSize);
        datagram.source = result.source.address;
        datagram.sourcePort = result.source.port;
        Deliver(datagram);
    }
}

ReceiveResult ElectionTransport::ReceiveOne() {
    constexpr ReceiveResult kNothingWaits{};
    constexpr ReceiveResult kNoMessage{true, std::nullopt};
    const std::optional<QueuedDatagram> datagram = queue_.Pop();
    if (!datagram) return kNothingWaits;
    if (Keyed()) return ReceiveKeyed(*datagram);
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

ReceiveResult ElectionTransport::ReceiveKeyed(const QueuedDatagram& datagram) {
    constexpr ReceiveResult kNoMessage{true, std::nullopt};
    const std::size_t size = static_cast<std::size_t>(std::max(datagram.size, 0));
    // The node's own datagrams come back as every broadcast does, each form of a message once; its
    // hello is no message.
    if (datagram.source == ownAddress_) {
        const bool hello = ReadMessageType(datagram.bytes) == kHelloMessageType;
        if (size == kElectionMessageSize || (size == kSealedMessageSize && !hello)) view_.AddEventLine(kIgnoreSelfLine);
        return kNoMessage;
    }
    KeptBytes bytes{};
    std::copy(datagram.bytes.begin(), datagram.bytes.end(), bytes.begin());
    std::copy(datagram.tail.begin(), datagram.tail.end(), bytes.begin() + kElectionMessageSize);
    const shell::Ipv4Endpoint source{datagram.source, datagram.sourcePort};
    const KeyedReceipt receipt =
        wire_->Receive(std::span<const std::uint8_t>(bytes).first(std::min(size, bytes.size())), size, source, NowMs());
    if (!receipt.line.empty()) view_.ReportRefusal(receipt.line);
    // Unanswered, the peer asks again at its next datagram: a failed answer needs no report.
    if (receipt.answer.size > 0) {
        static_cast<void>(SendBytes(receipt.answer.View(), {datagram.source, environment_.destination.port}));
    }
    if (!receipt.message) return kNoMessage;
    const std::optional<ElectionMessageType> type = ToElectionMessageType(*ReadMessageType(*receipt.message));
    if (!type) return kNoMessage;
    view_.AddEventLine(*type == ElectionMessageType::MasterHeartbeatMessage ? kHeartbeatReceivedLine
                                                                            : kTriggerReceivedLine);
    return {true, ReceivedElectionMessage{*type, datagram.source}};
}

void ElectionTransport::Close() { CloseBoth(); }

void ElectionTransport::CloseBoth() {
    sender_.Close();
    receiver_.Close();
    queue_.Clear();
}

}  // namespace election
