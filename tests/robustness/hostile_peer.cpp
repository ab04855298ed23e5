// A hostile peer for the programs on the simulated LAN, and a plain client pair that checks the
// server still serves a whole game. Only for the LAN's namespaces: every loop is bounded.
//   hostile_peer attack HOST PORT KIND      one attack on Zantor (kinds: see kAttacks)
//   hostile_peer play HOST PORT             two fresh clients play a game to a win
//   hostile_peer flood-election TO COUNT SOURCE...
//                                           COUNT datagrams to TO:8005 from the SOURCE addresses
//   hostile_peer directory ADDRESS PORT SECONDS
//                                           answers every RESOLVE on port 8008 with ADDRESS:PORT
//   hostile_peer fake-server PORT MODE SECONDS
//                                           serves one client: garbage (random records and
//                                           bytes, then a close) or mid-record (half a record,
//                                           then a close)
// Exit status 0 when the attack was made and the server behaved as expected where the attack
// checks it (stated per kind), 1 otherwise, 2 for wrong arguments.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "election/node/ElectionMessage.h"
#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameMessage.h"
#include "game/protocol/PlayerListText.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"
#include "tests/support/GamePeer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Client = ::test::GamePeer;
constexpr std::chrono::milliseconds kReplyWait{5000};
// The client that never reads takes little, so the server's output to it piles up soon.
constexpr int kSinkReceiveBuffer = 1024;

int Fail(const std::string& why) {
    std::fprintf(stderr, "hostile_peer: %s\n", why.c_str());
    return 1;
}

// A socket step that failed, with the error's number and text.
int SocketFail(const std::string& what, int code) { return Fail(what + ": error " + shell::SocketErrorText(code)); }

std::optional<shell::Ipv4Endpoint> Endpoint(const std::string& host, std::uint16_t port) {
    const std::optional<shell::Ipv4Address> address = shell::ParseDotted(host);
    if (!address) return std::nullopt;
    return shell::Ipv4Endpoint{*address, port};
}

int Milliseconds(std::chrono::milliseconds wait) { return static_cast<int>(wait.count()); }

// The next record within `wait`, or nothing on a close or time-out.
std::optional<game::GameMessage> Next(Client& client, std::chrono::milliseconds wait = kReplyWait) {
    return client.Receive(Milliseconds(wait));
}

// The next record of the given type, skipping others (PlayerList records come often).
std::optional<game::GameMessage> NextOfType(Client& client, std::int32_t type,
                                            std::chrono::milliseconds wait = kReplyWait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto message = Next(client, left);
        if (!message) return std::nullopt;
        if (message->type == type) return message;
    }
    return std::nullopt;
}

// Reads every record that has arrived; the text of the last PlayerList among them.
std::optional<std::string> DrainLastList(Client& client) {
    std::optional<std::string> last;
    for (const game::GameMessage& message : client.Drain()) {
        if (message.type == game::PlayerList) last = message.playerList;
    }
    return last;
}

// True when the server closes (or resets) the connection within `wait`; records before the
// end are read and dropped.
bool ClosedWithin(Client& client, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!client.Closed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !Next(client, left)) break;
    }
    return client.Closed();
}

// Each byte leaves in its own segment instead of waiting to be coalesced with the next.
void SetNoDelay(Client& client) {
    const int on = 1;
    ::setsockopt(client.Socket().NativeHandle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

game::GameMessage Named(game::GameMessageType type, std::string_view name) { return game::MakeNameMessage(type, name); }

// Registers and waits for the PlayerList that answers it: the first that lists the alias. Every
// client connected gets every PlayerList, so one sent for an earlier change may arrive first, and
// an opponent chosen on the strength of it may not be registered yet.
bool Register(Client& client, std::string_view alias) {
    if (!client.Send(Named(game::RegisterAlias, alias))) return false;
    const auto deadline = Clock::now() + kReplyWait;
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto list = NextOfType(client, game::PlayerList, left);
        if (!list) return false;
        const std::vector<std::string> listed = game::SplitPlayerList(list->playerList);
        if (std::find(listed.begin(), listed.end(), alias) != listed.end()) return true;
    }
    return false;
}

// Two clients pair up; returns them with the first mover first.
bool StartGame(const shell::Ipv4Endpoint& server, std::string_view a, std::string_view b, Client& first,
               Client& second) {
    Client one;
    Client two;
    if (!one.Connect(server) || !two.Connect(server)) return false;
    if (!Register(one, a) || !Register(two, b)) return false;
    if (!one.Send(Named(game::ChooseOpponent, b))) return false;
    const auto startOne = NextOfType(one, game::GameStart);
    const auto startTwo = NextOfType(two, game::GameStart);
    if (!startOne || !startTwo || startOne->movesFirst == startTwo->movesFirst) return false;
    if (startOne->movesFirst == 1) {
        first = std::move(one);
        second = std::move(two);
    } else {
        first = std::move(two);
        second = std::move(one);
    }
    return true;
}

int Play(const shell::Ipv4Endpoint& server) {
    Client first;
    Client second;
    if (!StartGame(server, "fresh1", "fresh2", first, second)) return Fail("play: no game started");
    // The first mover takes the top row; the other plays the middle row.
    const int moves[] = {0, 3, 1, 4, 2};
    for (int i = 0; i < 5; ++i) {
        Client& mover = i % 2 == 0 ? first : second;
        Client& other = i % 2 == 0 ? second : first;
        if (!mover.Send(game::MakeCellMessage(game::Move, moves[i]))) return Fail("play: move not sent");
        const auto relayed = NextOfType(other, game::OpponentMove);
        if (!relayed || relayed->cell != moves[i])
            return Fail("play: move " + std::to_string(moves[i]) + " not relayed");
    }
    const auto won = NextOfType(first, game::GameOver);
    const auto lost = NextOfType(second, game::GameOver);
    if (!won || won->result != game::Won || !lost || lost->result != game::Lost) return Fail("play: wrong results");
    if (!ClosedWithin(first, kReplyWait) || !ClosedWithin(second, kReplyWait))
        return Fail("play: not closed after the game");
    std::puts("play: a whole game, Won and Lost, both closed");
    return 0;
}

// --- Attacks on Zantor. Each returns 0 when it was made and the checked reaction held. ---

game::GameRecord AliasRecord(std::string_view alias) {
    return game::EncodeGameMessage(Named(game::RegisterAlias, alias));
}

int Trickle(const shell::Ipv4Endpoint& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    SetNoDelay(client);
    const game::GameRecord record = AliasRecord("trickle");
    for (const std::uint8_t byte : record) {
        if (!client.SendBytes(std::span(&byte, 1))) return Fail("send");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto list = NextOfType(client, game::PlayerList);
    if (!list || list->playerList.find("trickle") == std::string::npos)
        return Fail("no PlayerList naming the trickled alias");
    std::puts("trickle: 196 single bytes made one RegisterAlias");
    return 0;
}

int TwoInOne(const shell::Ipv4Endpoint& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    std::vector<std::uint8_t> both;
    for (std::string_view alias : {"first", "second"}) {
        const game::GameRecord record = AliasRecord(alias);
        both.insert(both.end(), record.begin(), record.end());
    }
    if (!client.SendBytes(both)) return Fail("send");
    const auto one = NextOfType(client, game::PlayerList);
    const auto two = NextOfType(client, game::PlayerList);
    if (!one || !two || two->playerList.find("second") == std::string::npos)
        return Fail("the second record was not read");
    std::puts("two-in-one: both records read, the second alias replaced the first");
    return 0;
}

int BadTypes(const shell::Ipv4Endpoint& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    for (const std::int32_t type : {8, 255, -1}) {
        game::GameMessage message = Named(game::RegisterAlias, "badtype");
        message.type = type;
        if (!client.Send(message)) return Fail("send");
    }
    if (Next(client, std::chrono::milliseconds(1000))) return Fail("a reply to an unknown type");
    if (!Register(client, "aftertypes")) return Fail("no answer after the unknown types");
    std::puts("bad-types: 8, 255 and -1 ignored, the connection still served");
    return 0;
}

int LongName(const shell::Ipv4Endpoint& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    game::GameRecord record = AliasRecord("");
    std::memset(record.data() + game::kNameOffset, 'N', game::kNameFieldSize);
    if (!client.SendBytes(record)) return Fail("send");
    const auto list = NextOfType(client, game::PlayerList);
    if (!list || list->playerList != std::string(game::kMaxAliasLength, 'N'))
        return Fail("the alias was not cut to 15");
    std::puts("long-name: 16 bytes without NUL registered as 15 characters");
    return 0;
}

int FormatAlias(const shell::Ipv4Endpoint& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    for (std::string_view alias : {"%s%n%x%s%n%x", "cr\r\nlf\nx", "%p%p%p%p"}) {
        if (!Register(client, alias)) return Fail("no PlayerList for a hostile alias");
    }
    std::puts("format-alias: format specifiers and CR/LF taken as plain text");
    return 0;
}

int ResetMidGame(const shell::Ipv4Endpoint& server) {
    Client first;
    Client second;
    if (!StartGame(server, "resetA", "resetB", first, second)) return Fail("no game started");
    if (!first.Send(game::MakeCellMessage(game::Move, 4))) return Fail("send");
    if (!NextOfType(second, game::OpponentMove)) return Fail("move not relayed");
    first.Vanish(true);
    if (!ClosedWithin(second, std::chrono::milliseconds(3000))) return Fail("the opponent was not closed");
    std::puts("reset-mid-game: the reset ended the game and closed the opponent");
    return 0;
}

int Eleven(const shell::Ipv4Endpoint& server) {
    std::vector<Client> clients(11);
    for (int i = 0; i < 10; ++i) {
        if (!clients[i].Connect(server) || !Register(clients[i], "ten" + std::to_string(i))) return Fail("one of ten");
    }
    // The eleventh waits in the backlog: the server takes it only when a slot is freed.
    if (!clients[10].Connect(server)) return Fail("connect eleventh");
    if (!clients[10].Send(Named(game::RegisterAlias, "eleventh"))) return Fail("send eleventh");
    if (Next(clients[10], std::chrono::milliseconds(1000))) return Fail("the eleventh was served with ten connected");
    clients[0].Vanish(false);
    if (!NextOfType(clients[10], game::PlayerList)) return Fail("the eleventh was not taken into the freed slot");
    std::puts("eleven: the eleventh waited and was taken when a slot was freed");
    return 0;
}

int NoReader(const shell::Ipv4Endpoint& server) {
    Client sink;
    if (!sink.Connect(server, kSinkReceiveBuffer) || !Register(sink, "sink")) return Fail("connect the sink");
    // Every registration sends a PlayerList to every client, the sink too, which never reads.
    // Eight talkers that do read make the server's output to the sink pile up; once the server
    // drops the sink, the lists stop naming it.
    std::vector<Client> talkers(8);
    for (std::size_t i = 0; i < talkers.size(); ++i) {
        if (!talkers[i].Connect(server) || !Register(talkers[i], "talk" + std::to_string(i))) return Fail("talker");
    }
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (Clock::now() < deadline) {
        for (std::size_t i = 0; i < talkers.size(); ++i) {
            for (int k = 0; k < 5; ++k) talkers[i].Send(Named(game::RegisterAlias, "talk" + std::to_string(i)));
        }
        std::optional<std::string> last;
        for (Client& talker : talkers) {
            const std::optional<std::string> list = DrainLastList(talker);
            if (&talker == &talkers.front()) last = list;
        }
        if (last && last->find("sink") == std::string::npos) {
            std::puts("no-reader: the server dropped the client that never reads");
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Fail("the server never dropped the client that does not read");
}

int Burst(const shell::Ipv4Endpoint& server) {
    std::mt19937 random(8000);
    for (int round = 0; round < 200; ++round) {
        Client client;
        if (!client.Connect(server)) continue;
        std::vector<std::uint8_t> junk(1 + random() % 600);
        for (auto& byte : junk) byte = static_cast<std::uint8_t>(random());
        client.SendBytes(junk);
        if (round % 3 == 0) client.Vanish(true);
    }
    std::puts("burst: 200 connections with random bytes, a third of them reset");
    return 0;
}

// --- Datagram peers. ---

int FloodElection(const std::string& to, long count, const std::vector<std::string>& sources) {
    const auto target = Endpoint(to, election::kElectionPort);
    if (!target || count <= 0 || count > 100000 || sources.empty()) return 2;
    std::vector<shell::Socket> sockets(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto local = Endpoint(sources[i], 0);
        if (!local) return 2;
        int error = sockets[i].OpenBroadcastDatagram(shell::Waiting::Blocking);
        if (error == shell::kNoSocketError) error = sockets[i].Bind(*local);
        if (error != shell::kNoSocketError) return SocketFail("cannot send from " + sources[i], error);
    }
    std::mt19937 random(8005);
    long sent = 0;
    for (long i = 0; i < count; ++i) {
        std::vector<std::uint8_t> payload;
        switch (i % 5) {
            case 0: payload = {0, 0, 0, 0}; break;      // heartbeat
            case 1: payload = {1, 0, 0, 0}; break;      // trigger
            case 2: payload = {1}; break;               // short
            case 3: payload.assign(1400, 0x55); break;  // long
            default: payload = {0, 0, 0, 1}; break;     // unknown type
        }
        shell::Socket& socket = sockets[static_cast<std::size_t>(random()) % sockets.size()];
        if (socket.SendTo(payload, *target).Ok()) ++sent;
    }
    std::printf("flood-election: %ld of %ld datagrams sent from %zu addresses\n", sent, count, sources.size());
    return sent > 0 ? 0 : 1;
}

int Directory(const std::string& address, std::uint16_t port, int seconds) {
    const auto answer = shell::ParseDotted(address);
    if (!answer || seconds <= 0) return 2;
    shell::Socket socket;
    int error = socket.Open(shell::SocketKind::Datagram);
    if (error == shell::kNoSocketError) error = socket.Bind({shell::kAnyAddress, game::kDirectoryServicePort});
    if (error != shell::kNoSocketError) {
        return SocketFail("bind " + std::to_string(game::kDirectoryServicePort), error);
    }
    const game::ResolveReply reply = game::BuildResolveReply(*answer, port);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (!socket.WaitReadable(200).ready) continue;
        std::uint8_t buffer[64];
        const shell::DatagramResult got = socket.ReceiveFrom(buffer);
        if (got.bytes < static_cast<long>(game::kResolvePrefix.size()) ||
            std::memcmp(buffer, game::kResolvePrefix.data(), game::kResolvePrefix.size()) != 0)
            continue;
        const shell::Ipv4Endpoint asker{got.source.address, game::kClientDirectoryPort};
        const shell::IoResult sent = socket.SendTo(reply, asker);
        if (!sent.Ok()) {
            std::fprintf(stderr, "hostile_peer: answer to %s failed: error %s\n", shell::FormatEndpoint(asker).c_str(),
                         shell::SocketErrorText(sent.error).c_str());
            continue;
        }
        std::printf("directory: answered %s with %s\n", shell::FormatDotted(asker.address).c_str(),
                    shell::FormatEndpoint({*answer, port}).c_str());
        std::fflush(stdout);
    }
    return 0;
}

int FakeServer(std::uint16_t port, std::string_view mode, int seconds) {
    if (seconds <= 0 || (mode != "garbage" && mode != "mid-record")) return 2;
    shell::Socket listener;
    int error = listener.Open(shell::SocketKind::Stream);
    if (error == shell::kNoSocketError) error = listener.SetReuseAddress(true);
    if (error == shell::kNoSocketError) error = listener.Bind({shell::kAnyAddress, port});
    if (error == shell::kNoSocketError) error = listener.Listen();
    if (error != shell::kNoSocketError) return SocketFail("listen on " + std::to_string(port), error);
    std::printf("fake-server: listening on %u (%.*s)\n", port, static_cast<int>(mode.size()), mode.data());
    std::fflush(stdout);
    if (!listener.WaitReadable(seconds * 1000).ready) return Fail("no client came");
    shell::Socket accepted;
    shell::Ipv4Endpoint peer;
    if (const int refused = listener.Accept(accepted, peer)) return SocketFail("accept", refused);
    Client client(std::move(accepted));
    std::mt19937 random(8002);
    std::vector<std::uint8_t> out;
    if (mode == "garbage") {
        // Records of every type with random fields (GameOver left out, so the client does not
        // end on a box), then raw bytes.
        for (int i = 0; i < 60; ++i) {
            game::GameRecord record{};
            for (auto& byte : record) byte = static_cast<std::uint8_t>(random());
            std::int32_t type = static_cast<std::int32_t>(random() % 12) - 2;
            if (type == game::GameOver) type = 99;
            std::memcpy(record.data(), &type, sizeof type);
            out.insert(out.end(), record.begin(), record.end());
        }
        for (int i = 0; i < 1000; ++i) out.push_back(static_cast<std::uint8_t>(random()));
    } else {
        const game::GameRecord record = game::EncodeGameMessage(game::MakePlayerList("half"));
        out.assign(record.begin(), record.begin() + 98);
    }
    client.SendBytes(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    client.Vanish(false);
    std::printf("fake-server: sent %zu bytes and closed\n", out.size());
    return 0;
}

const std::map<std::string_view, std::function<int(const shell::Ipv4Endpoint&)>> kAttacks = {
    {"trickle", Trickle},    {"two-in-one", TwoInOne},      {"bad-types", BadTypes},
    {"long-name", LongName}, {"format-alias", FormatAlias}, {"reset-mid-game", ResetMidGame},
    {"eleven", Eleven},      {"no-reader", NoReader},       {"burst", Burst},
};

int Usage() {
    std::fputs(
        "usage: hostile_peer attack HOST PORT KIND | play HOST PORT |\n"
        "       flood-election TO COUNT SOURCE... | directory ADDRESS PORT SECONDS |\n"
        "       fake-server PORT garbage|mid-record SECONDS\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    if ((command == "attack" && args.size() == 4) || (command == "play" && args.size() == 3)) {
        const auto server = Endpoint(args[1], static_cast<std::uint16_t>(std::atoi(args[2].c_str())));
        if (!server) return Usage();
        if (command == "play") return Play(*server);
        const auto attack = kAttacks.find(args[3]);
        if (attack == kAttacks.end()) return Usage();
        return attack->second(*server);
    }
    if (command == "flood-election" && args.size() >= 4) {
        return FloodElection(args[1], std::atol(args[2].c_str()), {args.begin() + 3, args.end()});
    }
    if (command == "directory" && args.size() == 4) {
        return Directory(args[1], static_cast<std::uint16_t>(std::atoi(args[2].c_str())), std::atoi(args[3].c_str()));
    }
    if (command == "fake-server" && args.size() == 4) {
        return FakeServer(static_cast<std::uint16_t>(std::atoi(args[1].c_str())), args[2], std::atoi(args[3].c_str()));
    }
    return Usage();
}
