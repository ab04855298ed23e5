/*
 * Checks that a byte stream is cut back into whole game records, whatever pieces it arrives in.
 * The first tests drive the assembler directly in memory; the fixture then sends records over a
 * real loopback TCP connection and reads them through the receive function, which keeps partial
 * records in the assembler between calls. A completed record has to be taken out before the next
 * one can be gathered.
 */
#include "game/protocol/RecordAssembler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

namespace game {
namespace {

std::vector<std::uint8_t> Stream(std::initializer_list<GameMessage> messages) {
    std::vector<std::uint8_t> bytes;
    for (const GameMessage& m : messages) {
        const GameRecord r = EncodeGameMessage(m);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// Feeds the stream in pieces of the given sizes (cycled) and collects the records handed on.
std::vector<GameMessage> Assemble(const std::vector<std::uint8_t>& stream, std::vector<std::size_t> pieces) {
    RecordAssembler assembler;
    std::vector<GameMessage> out;
    std::size_t at = 0;
    std::size_t piece = 0;
    while (at < stream.size()) {
        // The last piece is cut to what is left of the stream.
        std::size_t size = std::min(pieces[piece++ % pieces.size()], stream.size() - at);
        // One piece can span several records, and a single feed may take less than it is offered.
        // With a piece of 588 bytes this loop runs three times, taking 196 bytes each time.
        while (size > 0) {
            const std::size_t taken = assembler.Feed(std::span(stream).subspan(at, size));
            at += taken;
            size -= taken;
            // Taking the record empties the assembler, so the next feed starts a new record.
            if (assembler.IsComplete()) out.push_back(DecodeGameMessage(assembler.Take()));
        }
    }
    EXPECT_TRUE(assembler.IsEmpty()) << "bytes left over";
    return out;
}

TEST(RecordAssembler, PiecesAndBackToBackRecordsComeOutWholeAndInOrder) {
    const auto stream =
        Stream({MakeNameMessage(RegisterAlias, "ann"), MakeCellMessage(Move, 4), MakeTypeOnly(Disconnect)});
    // The three records make 3 * 196 = 588 bytes. The cuts cover single bytes, one byte either
    // side of a record's end, and everything at once. With {100, 300} the second piece completes
    // record one with 96 bytes, supplies all of record two and leaves 8 bytes of record three.
    const std::vector<std::vector<std::size_t>> cuts = {{1}, {195}, {196}, {197}, {100, 300}, {588}, {7, 13, 200}};
    for (const auto& cut : cuts) {
        const auto records = Assemble(stream, cut);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].type, RegisterAlias);
        EXPECT_EQ(records[0].name, "ann");
        EXPECT_EQ(records[1].cell, 4);
        EXPECT_EQ(records[2].type, Disconnect);
    }
}

TEST(RecordAssembler, MissingPartShrinksAsBytesArrive) {
    RecordAssembler assembler;
    EXPECT_EQ(assembler.MissingPart().size(), kGameMessageSize);
    // Commit only counts bytes as arrived in the missing part and tells whether the record is now
    // whole: 100 + 96 = 196.
    EXPECT_FALSE(assembler.Commit(100));
    EXPECT_EQ(assembler.MissingPart().size(), kGameMessageSize - 100);
    EXPECT_TRUE(assembler.Commit(96));
    assembler.Take();
    EXPECT_EQ(assembler.MissingPart().size(), kGameMessageSize);
}

// A connected pair of loopback TCP sockets; the server side is non-blocking.
class LoopbackConnection : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace shell;
        ASSERT_EQ(listener_.Open(SocketKind::Stream), 0);
        // Port 0 lets the system pick a free port, which is read back below for the client to
        // connect to; a fixed port could collide with another program.
        ASSERT_EQ(listener_.Bind({Ipv4Address{{127, 0, 0, 1}}, 0}), 0);
        ASSERT_EQ(listener_.Listen(), 0);
        Ipv4Endpoint where;
        ASSERT_EQ(listener_.LocalEndpoint(where), 0);
        ASSERT_EQ(client_.Open(SocketKind::Stream), 0);
        // The listening socket's queue completes the connection, so connecting before accepting
        // works in a single thread.
        ASSERT_EQ(client_.Connect(where), 0);
        Ipv4Endpoint peer;
        ASSERT_EQ(listener_.Accept(server_, peer), 0);
        // Without this, a receive with nothing waiting would hang the test instead of reporting
        // WouldBlock.
        ASSERT_EQ(server_.SetNonBlocking(true), 0);
    }
    void Write(std::span<const std::uint8_t> bytes) {
        ASSERT_EQ(client_.Send(bytes).bytes, static_cast<long>(bytes.size()));
    }
    // Data sent on loopback is normally there at once; retry briefly so the test never races.
    ReceiveStatus ReceiveSettled() {
        ReceiveStatus status;
        // Tries up to 200 times with a pause of 1 ms, so about 0.2 seconds at least before giving
        // up. Any outcome other than WouldBlock, Partial included, ends the wait; if nothing
        // comes, WouldBlock is returned and the caller's check fails.
        for (int i = 0; i < 200; ++i) {
            status = ReceiveRecord(server_, assembler_);
            if (status.outcome != ReceiveOutcome::WouldBlock) break;
            ::usleep(1000);
        }
        return status;
    }
    shell::Socket listener_, client_, server_;
    RecordAssembler assembler_;
};

TEST_F(LoopbackConnection, OneReceiveYieldsAtMostOneRecord) {
    const auto stream = Stream({MakeCellMessage(Move, 1), MakeCellMessage(Move, 2)});
    // Both records go out in one send, so a receive that read as much as it could would swallow
    // part of the second.
    Write(stream);
    ReceiveStatus first = ReceiveSettled();
    ASSERT_EQ(first.outcome, ReceiveOutcome::Record);
    EXPECT_EQ(DecodeGameMessage(first.record).cell, 1);
    ReceiveStatus second = ReceiveRecord(server_, assembler_);
    ASSERT_EQ(second.outcome, ReceiveOutcome::Record);
    EXPECT_EQ(DecodeGameMessage(second.record).cell, 2);
    EXPECT_EQ(ReceiveRecord(server_, assembler_).outcome, ReceiveOutcome::WouldBlock);
}

TEST_F(LoopbackConnection, RecordInPiecesIsHandedOnOnlyWhenWhole) {
    const auto stream = Stream({MakeNameMessage(RegisterAlias, "cy")});
    Write(std::span(stream).first(100));
    EXPECT_EQ(ReceiveSettled().outcome, ReceiveOutcome::Partial);
    // The 100 bytes are already in the assembler, so an empty socket now reports WouldBlock;
    // Partial is reported only when new bytes arrived.
    EXPECT_EQ(ReceiveRecord(server_, assembler_).outcome, ReceiveOutcome::WouldBlock);
    // The remaining 96 bytes must join the 100 kept from the earlier call.
    Write(std::span(stream).subspan(100));
    const ReceiveStatus whole = ReceiveSettled();
    ASSERT_EQ(whole.outcome, ReceiveOutcome::Record);
    EXPECT_EQ(DecodeGameMessage(whole.record).name, "cy");
}

TEST_F(LoopbackConnection, PeerCloseIsReportedAsClosed) {
    client_.Close();
    EXPECT_EQ(ReceiveSettled().outcome, ReceiveOutcome::Closed);
}

}  // namespace
}  // namespace game
