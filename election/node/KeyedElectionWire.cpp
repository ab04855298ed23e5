/*
 * Seals outgoing election messages and judges incoming datagrams. Receive sorts plain four-byte
 * messages from sealed ones, opens the latter with the key ring and passes those that verify to
 * Admit, which consults the replay guard. Nothing is sent or shown here: the receipt carries the
 * message, the answer and the refusal line back to the caller. A small table of recently heard
 * sealed messages links the two paths, so a plain copy is not delivered twice.
 */
#include "election/node/KeyedElectionWire.h"

#include <algorithm>

#include "shell/net/LittleEndian.h"

namespace election {

namespace auth = shell::auth;

auth::SealedDatagram KeyedElectionWire::Seal(const ElectionMessage& message) {
    const auth::Key* signer = policy_.ring.Signer();
    if (signer == nullptr) return {};
    // The seal covers own_, so it must already hold the bound sender's endpoint for peers to match
    // it with the source they see.
    return sealer_.Seal(*signer, message, own_);
}

auth::SealedDatagram KeyedElectionWire::Hello() {
    ElectionMessage hello{};
    shell::PutLittleEndian32(hello, kHelloMessageType);
    return Seal(hello);
}

std::string KeyedElectionWire::Refuse(const shell::Ipv4Endpoint& source, auth::OpenCause cause, std::int64_t nowMs) {
    // Note yields no text when no line is due; the empty string then tells the caller to show
    // nothing.
    return refusals_.Note(source.address, cause, nowMs).value_or(std::string());
}

KeyedReceipt KeyedElectionWire::Receive(std::span<const std::uint8_t> datagram, std::size_t wholeSize,
                                        const shell::Ipv4Endpoint& source, std::int64_t nowMs) {
    KeyedReceipt receipt;
    // wholeSize is the length as received, datagram only the part that was kept.
    if (wholeSize == kElectionMessageSize && datagram.size() == kElectionMessageSize) {
        if (policy_.TakesUnsigned()) {
            // The sealed form has already delivered this message, so the copy ends in an empty
            // receipt, without a refusal.
            if (IsPlainCopy(source.address, nowMs)) return receipt;
            receipt.message.emplace();
            std::copy(datagram.begin(), datagram.end(), receipt.message->begin());
        } else {
            receipt.line = Refuse(source, auth::OpenCause::NoCode, nowMs);
        }
        return receipt;
    }
    // Longer than any sealed datagram: only the start was kept, which cannot verify.
    if (wholeSize != datagram.size()) {
        receipt.line = Refuse(source, auth::OpenCause::Malformed, nowMs);
        return receipt;
    }
    const auth::OpenResult opened = auth::Open(policy_.ring, datagram, source, kElectionMessageSize);
    switch (opened.cause) {
        case auth::OpenCause::Accepted: Admit(source, opened, nowMs, receipt); break;
        case auth::OpenCause::UnknownKey:
            // Counted as a refusal, said as a key mismatch: a node set up with another key.
            static_cast<void>(refusals_.Note(source.address, opened.cause, nowMs));
            receipt.line = refusals_.NoteKeyMismatch(source.address, opened.keyId, nowMs).value_or(std::string());
            break;
        default: receipt.line = Refuse(source, opened.cause, nowMs); break;
    }
    return receipt;
}

void KeyedElectionWire::Admit(const shell::Ipv4Endpoint& source, const auth::OpenResult& opened, std::int64_t nowMs,
                              KeyedReceipt& receipt) {
    const auth::Key* signer = policy_.ring.Signer();
    // Without a signing key neither a proof nor a challenge can be sealed, so even a verified
    // datagram yields nothing.
    if (signer == nullptr) return;
    // Challenges are answered before the guard is asked, and never become messages.
    if (opened.kind == auth::SealKind::Challenge) {
        receipt.answer = answers_.Answer(source, opened, nowMs, sealer_, *signer, own_);
        return;
    }
    const auth::GuardVerdict verdict = guard_.Admit(source, opened, nowMs, {sealer_, *signer, own_});
    receipt.answer = verdict.challenge;
    // A stale session adds a line even when the verdict is Accepted; the message then still goes
    // through.
    if (verdict.cause == auth::OpenCause::Replay || verdict.staleSessionFound) {
        receipt.line = Refuse(source, auth::OpenCause::Replay, nowMs);
    }
    if (verdict.cause != auth::OpenCause::Accepted) return;
    if (opened.kind == auth::SealKind::Proof) {
        // The peer has most likely not confirmed this node either (both have just started).
        receipt.answer = Hello();
        return;
    }
    receipt.message.emplace();
    std::copy(opened.payload.begin(), opened.payload.end(), receipt.message->begin());
    NoteSealedMessage(source.address, nowMs);
}

bool KeyedElectionWire::IsPlainCopy(const shell::Ipv4Address& source, std::int64_t nowMs) const {
    for (const SealedHeard& heard : sealedHeard_) {
        // The first match decides, as NoteSealedMessage keeps one slot per source. At exactly
        // kPlainCopyMs of age the plain datagram counts as a message again.
        if (heard.used && heard.source == source) return nowMs - heard.atMs < kPlainCopyMs;
    }
    return false;
}

void KeyedElectionWire::NoteSealedMessage(const shell::Ipv4Address& source, std::int64_t nowMs) {
    // Picks the source's own slot, else the first free one, else the oldest: with all slots used
    // at 500, 200 and 900, a new source replaces 200. The displaced source's next plain copy would
    // then pass as a message.
    SealedHeard* slot = &sealedHeard_[0];
    for (SealedHeard& heard : sealedHeard_) {
        if (heard.used && heard.source == source) {
            slot = &heard;
            break;
        }
        if (!heard.used) {
            if (slot->used) slot = &heard;
        } else if (slot->used && heard.atMs < slot->atMs) {
            slot = &heard;
        }
    }
    *slot = {source, nowMs, true};
}

}  // namespace election
