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
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameMessage.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kReplyWait{5000};
constexpr std::uint16_t kElectionPort = 8005;

int Fail(const std::string& why) {
    std::fprintf(stderr, "hostile_peer: %s\n", why.c_str());
    return 1;
}

std::optional<sockaddr_in> Address(const std::string& host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return std::nullopt;
    return address;
}

// A raw TCP client of the game server.
class Client {
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&& other) noexcept : fd_(other.fd_), in_(std::move(other.in_)) { other.fd_ = -1; }
    Client& operator=(Client&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            in_ = std::move(other.in_);
            other.fd_ = -1;
        }
        return *this;
    }
    ~Client() { Close(); }

    bool Connect(const sockaddr_in& to) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        return ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    bool Send(std::span<const std::uint8_t> bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool SendRecord(const game::GameMessage& message) { return Send(game::EncodeGameMessage(message)); }
    void SetNoDelay() {
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    void SetReceiveBuffer(int bytes) { ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }
    // Waits for the next whole record, at most `wait`; nothing on a close or time-out.
    std::optional<game::GameMessage> Next(std::chrono::milliseconds wait = kReplyWait) {
        const auto deadline = Clock::now() + wait;
        while (in_.size() < game::kGameMessageSize) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !Fill(static_cast<int>(left.count()))) return std::nullopt;
        }
        game::GameRecord record{};
        std::memcpy(record.data(), in_.data(), record.size());
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(record.size()));
        return game::DecodeGameMessage(record);
    }
    // The next record of the given type, skipping others (PlayerList records come often).
    std::optional<game::GameMessage> NextOfType(std::int32_t type, std::chrono::milliseconds wait = kReplyWait) {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const auto message = Next(left);
            if (!message) return std::nullopt;
            if (message->type == type) return message;
        }
        return std::nullopt;
    }
    // Reads every record that has arrived; the text of the last PlayerList among them.
    std::optional<std::string> DrainLastList() {
        std::optional<std::string> last;
        while (Fill(0)) {
        }
        while (in_.size() >= game::kGameMessageSize) {
            const auto message = Next(std::chrono::milliseconds(1));
            if (message && message->type == game::PlayerList) last = message->playerList;
        }
        return last;
    }
    // True when the server closes (or resets) the connection within `wait`.
    bool ClosedWithin(std::chrono::milliseconds wait) {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
        return false;
    }
    void Reset() {
        const linger abrupt{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        Close();
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    bool Fill(int waitMs) {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) <= 0) return false;
        std::uint8_t buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        in_.insert(in_.end(), buffer, buffer + n);
        return true;
    }

    int fd_ = -1;
    std::vector<std::uint8_t> in_;
};

game::GameMessage Named(game::GameMessageType type, std::string_view name) { return game::MakeNameMessage(type, name); }

// Registers and waits for the PlayerList that answers it.
bool Register(Client& client, std::string_view alias) {
    return client.SendRecord(Named(game::RegisterAlias, alias)) && client.NextOfType(game::PlayerList).has_value();
}

// Two clients pair up; returns them with the first mover first.
bool StartGame(const sockaddr_in& server, std::string_view a, std::string_view b, Client& first, Client& second) {
    Client one;
    Client two;
    if (!one.Connect(server) || !two.Connect(server)) return false;
    if (!Register(one, a) || !Register(two, b)) return false;
    if (!one.SendRecord(Named(game::ChooseOpponent, b))) return false;
    const auto startOne = one.NextOfType(game::GameStart);
    const auto startTwo = two.NextOfType(game::GameStart);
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

int Play(const sockaddr_in& server) {
    Client first;
    Client second;
    if (!StartGame(server, "fresh1", "fresh2", first, second)) return Fail("play: no game started");
    // The first mover takes the top row; the other plays the middle row.
    const int moves[] = {0, 3, 1, 4, 2};
    for (int i = 0; i < 5; ++i) {
        Client& mover = i % 2 == 0 ? first : second;
        Client& other = i % 2 == 0 ? second : first;
        if (!mover.SendRecord(game::MakeCellMessage(game::Move, moves[i]))) return Fail("play: move not sent");
        const auto relayed = other.NextOfType(game::OpponentMove);
        if (!relayed || relayed->cell != moves[i])
            return Fail("play: move " + std::to_string(moves[i]) + " not relayed");
    }
    const auto won = first.NextOfType(game::GameOver);
    const auto lost = second.NextOfType(game::GameOver);
    if (!won || won->result != game::Won || !lost || lost->result != game::Lost) return Fail("play: wrong results");
    if (!first.ClosedWithin(kReplyWait) || !second.ClosedWithin(kReplyWait))
        return Fail("play: not closed after the game");
    std::puts("play: a whole game, Won and Lost, both closed");
    return 0;
}

// --- Attacks on Zantor. Each returns 0 when it was made and the checked reaction held. ---

game::GameRecord AliasRecord(std::string_view alias) {
    return game::EncodeGameMessage(Named(game::RegisterAlias, alias));
}

int Trickle(const sockaddr_in& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    client.SetNoDelay();
    const game::GameRecord record = AliasRecord("trickle");
    for (const std::uint8_t byte : record) {
        if (!client.Send(std::span(&byte, 1))) return Fail("send");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto list = client.NextOfType(game::PlayerList);
    if (!list || list->playerList.find("trickle") == std::string::npos)
        return Fail("no PlayerList naming the trickled alias");
    std::puts("trickle: 196 single bytes made one RegisterAlias");
    return 0;
}

int TwoInOne(const sockaddr_in& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    std::vector<std::uint8_t> both;
    for (std::string_view alias : {"first", "second"}) {
        const game::GameRecord record = AliasRecord(alias);
        both.insert(both.end(), record.begin(), record.end());
    }
    if (!client.Send(both)) return Fail("send");
    const auto one = client.NextOfType(game::PlayerList);
    const auto two = client.NextOfType(game::PlayerList);
    if (!one || !two || two->playerList.find("second") == std::string::npos)
        return Fail("the second record was not read");
    std::puts("two-in-one: both records read, the second alias replaced the first");
    return 0;
}

int BadTypes(const sockaddr_in& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    for (const std::int32_t type : {8, 255, -1}) {
        game::GameMessage message = Named(game::RegisterAlias, "badtype");
        message.type = type;
        if (!client.SendRecord(message)) return Fail("send");
    }
    if (client.Next(std::chrono::milliseconds(1000))) return Fail("a reply to an unknown type");
    if (!Register(client, "aftertypes")) return Fail("no answer after the unknown types");
    std::puts("bad-types: 8, 255 and -1 ignored, the connection still served");
    return 0;
}

int LongName(const sockaddr_in& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    game::GameRecord record = AliasRecord("");
    std::memset(record.data() + game::kNameOffset, 'N', game::kNameFieldSize);
    if (!client.Send(record)) return Fail("send");
    const auto list = client.NextOfType(game::PlayerList);
    if (!list || list->playerList != std::string(game::kMaxAliasLength, 'N'))
        return Fail("the alias was not cut to 15");
    std::puts("long-name: 16 bytes without NUL registered as 15 characters");
    return 0;
}

int FormatAlias(const sockaddr_in& server) {
    Client client;
    if (!client.Connect(server)) return Fail("connect");
    for (std::string_view alias : {"%s%n%x%s%n%x", "cr\r\nlf\nx", "%p%p%p%p"}) {
        if (!Register(client, alias)) return Fail("no PlayerList for a hostile alias");
    }
    std::puts("format-alias: format specifiers and CR/LF taken as plain text");
    return 0;
}

int ResetMidGame(const sockaddr_in& server) {
    Client first;
    Client second;
    if (!StartGame(server, "resetA", "resetB", first, second)) return Fail("no game started");
    if (!first.SendRecord(game::MakeCellMessage(game::Move, 4))) return Fail("send");
    if (!second.NextOfType(game::OpponentMove)) return Fail("move not relayed");
    first.Reset();
    if (!second.ClosedWithin(std::chrono::milliseconds(3000))) return Fail("the opponent was not closed");
    std::puts("reset-mid-game: the reset ended the game and closed the opponent");
    return 0;
}

int Eleven(const sockaddr_in& server) {
    std::vector<Client> clients(11);
    for (int i = 0; i < 10; ++i) {
        if (!clients[i].Connect(server) || !Register(clients[i], "ten" + std::to_string(i))) return Fail("one of ten");
    }
    // The eleventh waits in the backlog: the server takes it only when a slot is freed.
    if (!clients[10].Connect(server)) return Fail("connect eleventh");
    if (!clients[10].SendRecord(Named(game::RegisterAlias, "eleventh"))) return Fail("send eleventh");
    if (clients[10].Next(std::chrono::milliseconds(1000))) return Fail("the eleventh was served with ten connected");
    clients[0].Close();
    if (!clients[10].NextOfType(game::PlayerList)) return Fail("the eleventh was not taken into the freed slot");
    std::puts("eleven: the eleventh waited and was taken when a slot was freed");
    return 0;
}

int NoReader(const sockaddr_in& server) {
    Client sink;
    sink.SetReceiveBuffer(1024);
    if (!sink.Connect(server) || !Register(sink, "sink")) return Fail("connect the sink");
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
            for (int k = 0; k < 5; ++k) talkers[i].SendRecord(Named(game::RegisterAlias, "talk" + std::to_string(i)));
        }
        std::optional<std::string> last;
        for (Client& talker : talkers) {
            const std::optional<std::string> list = talker.DrainLastList();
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

int Burst(const sockaddr_in& server) {
    std::mt19937 random(8000);
    for (int round = 0; round < 200; ++round) {
        Client client;
        if (!client.Connect(server)) continue;
        std::vector<std::uint8_t> junk(1 + random() % 600);
        for (auto& byte : junk) byte = static_cast<std::uint8_t>(random());
        client.Send(junk);
        if (round % 3 == 0) client.Reset();
    }
    std::puts("burst: 200 connections with random bytes, a third of them reset");
    return 0;
}

// --- Datagram peers. ---

int FloodElection(const std::string& to, long count, const std::vector<std::string>& sources) {
    const auto target = Address(to, kElectionPort);
    if (!target || count <= 0 || count > 100000 || sources.empty()) return 2;
    std::vector<int> sockets;
    for (const std::string& source : sources) {
        const auto local = Address(source, 0);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (!local || ::bind(fd, reinterpret_cast<const sockaddr*>(&*local), sizeof *local) != 0) {
            return Fail("cannot send from " + source);
        }
        sockets.push_back(fd);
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
        const int fd = sockets[static_cast<std::size_t>(random()) % sockets.size()];
        if (::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&*target),
                     sizeof *target) >= 0) {
            ++sent;
        }
    }
    for (const int fd : sockets) ::close(fd);
    std::printf("flood-election: %ld of %ld datagrams sent from %zu addresses\n", sent, count, sources.size());
    return sent > 0 ? 0 : 1;
}

int Directory(const std::string& address, std::uint16_t port, int seconds) {
    const auto answerAddress = Address(address, 0);
    const auto bindAddress = Address("0.0.0.0", game::kDirectoryServicePort);
    if (!answerAddress || !bindAddress || seconds <= 0) return 2;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*bindAddress), sizeof *bindAddress) != 0)
        return Fail("bind 8008");
    shell::Ipv4Address answer;
    std::memcpy(answer.bytes.data(), &answerAddress->sin_addr, 4);
    const game::ResolveReply reply = game::BuildResolveReply(answer, port);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 200) <= 0) continue;
        std::uint8_t buffer[64];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0 || std::memcmp(buffer, game::kResolvePrefix.data(), game::kResolvePrefix.size()) != 0) continue;
        from.sin_port = htons(game::kClientDirectoryPort);
        ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        std::printf("directory: answered %s with %s:%u\n", ::inet_ntoa(from.sin_addr), address.c_str(), port);
        std::fflush(stdout);
    }
    ::close(fd);
    return 0;
}

int FakeServer(std::uint16_t port, std::string_view mode, int seconds) {
    const auto bindAddress = Address("0.0.0.0", port);
    if (!bindAddress || seconds <= 0 || (mode != "garbage" && mode != "mid-record")) return 2;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&*bindAddress), sizeof *bindAddress) != 0 ||
        ::listen(listener, 4) != 0) {
        return Fail("listen");
    }
    std::printf("fake-server: listening on %u (%.*s)\n", port, static_cast<int>(mode.size()), mode.data());
    std::fflush(stdout);
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, seconds * 1000) <= 0) return Fail("no client came");
    const int fd = ::accept(listener, nullptr, nullptr);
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
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::close(fd);
    ::close(listener);
    std::printf("fake-server: sent %zu bytes and closed\n", out.size());
    return 0;
}

const std::map<std::string_view, std::function<int(const sockaddr_in&)>> kAttacks = {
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
        const auto server = Address(args[1], static_cast<std::uint16_t>(std::atoi(args[2].c_str())));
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
