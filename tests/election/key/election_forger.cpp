// An attacker of the keyed election on the simulated LAN, without the key: it records what the
// nodes broadcast and sends datagrams with any source address and port it likes (a raw socket),
// so that a node sees them as if they came from that host. Only for the LAN's namespaces: every
// loop is bounded.
//   election_forger record FILE COUNT SECONDS   keeps the first COUNT sealed datagrams heard on
//                                               UDP 8005 within SECONDS, one "ADDRESS PORT HEX"
//                                               line each
//   election_forger send FILE KIND SOURCE TO    sends one datagram made from FILE's first line
//                                               (KIND: replay (as recorded, from its own source),
//                                               moved (as recorded, from SOURCE), truncated and
//                                               overlong (one byte less or more, from its own
//                                               source), plain-heartbeat and plain-trigger (the
//                                               four bytes alone, from SOURCE)) to TO:8005
// SOURCE is "ADDRESS:PORT". Exit status 0 when done, 1 on a failure, 2 for wrong arguments.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "election/node/ElectionMessage.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Recorded {
    shell::Ipv4Endpoint source;
    Bytes bytes;
};

int Fail(const std::string& why) {
    std::fprintf(stderr, "election_forger: %s\n", why.c_str());
    return 1;
}

// A forger belongs on a host of a simulated LAN, whose network namespace is its own. In the
// namespace of the process tree's first process (the machine's own network, when started by
// hand) it refuses, so a forged source never reaches a real network.
bool InFirstProcessNetwork() {
    std::error_code error;
    const auto own = std::filesystem::read_symlink("/proc/self/ns/net", error);
    if (error) return true;
    const auto first = std::filesystem::read_symlink("/proc/1/ns/net", error);
    return error || own == first;
}

std::optional<shell::Ipv4Endpoint> ReadEndpoint(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::optional<shell::Ipv4Address> address = shell::ParseDotted(text.substr(0, colon));
    const long port = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    if (!address || port <= 0 || port > 65535) return std::nullopt;
    return shell::Ipv4Endpoint{*address, static_cast<std::uint16_t>(port)};
}

int Record(const std::string& file, long count, int seconds) {
    shell::Socket socket;
    int error = socket.Open(shell::SocketKind::Datagram);
    if (error == shell::kNoSocketError) error = socket.Bind({shell::kAnyAddress, election::kElectionPort});
    if (error != shell::kNoSocketError) return Fail("bind 8005: error " + shell::SocketErrorText(error));
    std::ofstream out(file);
    long kept = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (kept < count && std::chrono::steady_clock::now() < deadline) {
        if (!socket.WaitReadable(200).ready) continue;
        std::uint8_t buffer[256];
        const shell::DatagramResult got = socket.ReceiveFrom(buffer);
        if (!got.Ok() || got.datagramSize <= static_cast<long>(election::kElectionMessageSize)) continue;
        out << shell::FormatDotted(got.source.address) << ' ' << got.source.port << ' ';
        for (long i = 0; i < got.bytes; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", buffer[i]);
            out << hex;
        }
        out << '\n';
        ++kept;
    }
    std::printf("record: %ld datagrams kept\n", kept);
    return kept == count ? 0 : 1;
}

std::optional<Recorded> FirstRecorded(const std::string& file) {
    std::ifstream in(file);
    std::string address, hex;
    long port = 0;
    if (!(in >> address >> port >> hex)) return std::nullopt;
    const std::optional<shell::Ipv4Address> parsed = shell::ParseDotted(address);
    if (!parsed || hex.size() % 2 != 0) return std::nullopt;
    Recorded recorded{{*parsed, static_cast<std::uint16_t>(port)}, {}};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        recorded.bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return recorded;
}

// One UDP datagram with the source given, through a raw socket that writes the IP header itself.
int SendRaw(const shell::Ipv4Endpoint& from, const shell::Ipv4Endpoint& to, const Bytes& payload) {
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    if (fd < 0) return Fail(std::string("raw socket: ") + std::strerror(errno));
    Bytes packet(sizeof(iphdr) + sizeof(udphdr) + payload.size());
    auto* ip = reinterpret_cast<iphdr*>(packet.data());
    auto* udp = reinterpret_cast<udphdr*>(packet.data() + sizeof(iphdr));
    ip->version = 4;
    ip->ihl = 5;
    ip->ttl = 64;
    ip->protocol = IPPROTO_UDP;
    ip->tot_len = htons(static_cast<std::uint16_t>(packet.size()));
    std::memcpy(&ip->saddr, from.address.bytes.data(), 4);
    std::memcpy(&ip->daddr, to.address.bytes.data(), 4);
    udp->source = htons(from.port);
    udp->dest = htons(to.port);
    udp->len = htons(static_cast<std::uint16_t>(sizeof(udphdr) + payload.size()));
    udp->check = 0;  // no checksum, which IPv4 allows
    std::memcpy(packet.data() + sizeof(iphdr) + sizeof(udphdr), payload.data(), payload.size());
    sockaddr_in target{};
    target.sin_family = AF_INET;
    std::memcpy(&target.sin_addr, to.address.bytes.data(), 4);
    const long sent =
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    const int error = errno;
    ::close(fd);
    if (sent != static_cast<long>(packet.size())) return Fail(std::string("raw send: ") + std::strerror(error));
    return 0;
}

int Send(const std::string& file, const std::string& kind, const std::string& sourceText, const std::string& toText) {
    const std::optional<Recorded> recorded = FirstRecorded(file);
    const std::optional<shell::Ipv4Endpoint> source = ReadEndpoint(sourceText);
    const std::optional<shell::Ipv4Address> to = shell::ParseDotted(toText);
    // The source is the recording's own but for moved and the plain kinds.
    const bool ownSource = kind == "replay" || kind == "truncated" || kind == "overlong";
    if (!recorded || !to || (!source && !ownSource)) return 2;
    const shell::Ipv4Endpoint target{*to, election::kElectionPort};
    Bytes bytes = recorded->bytes;
    shell::Ipv4Endpoint from = recorded->source;
    if (kind == "replay") {
    } else if (kind == "moved") {
        from = *source;
    } else if (kind == "truncated") {
        bytes.pop_back();
    } else if (kind == "overlong") {
        bytes.push_back(0);
    } else if (kind == "plain-heartbeat" || kind == "plain-trigger") {
        const auto type = kind == "plain-heartbeat" ? election::ElectionMessageType::MasterHeartbeatMessage
                                                    : election::ElectionMessageType::ElectionTriggerMessage;
        const election::ElectionMessage plain = election::EncodeElectionMessage(type);
        bytes.assign(plain.begin(), plain.end());
        from = *source;
    } else {
        return 2;
    }
    const int status = SendRaw(from, target, bytes);
    if (status == 0) {
        std::printf("send: %s, %zu bytes from %s to %s\n", kind.c_str(), bytes.size(),
                    shell::FormatEndpoint(from).c_str(), shell::FormatEndpoint(target).c_str());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (InFirstProcessNetwork()) return Fail("refused: run it on a host of a simulated LAN, not in this network");
    if (args.size() == 4 && args[0] == "record") {
        const long count = std::strtol(args[2].c_str(), nullptr, 10);
        const long seconds = std::strtol(args[3].c_str(), nullptr, 10);
        if (count <= 0 || count > 1000 || seconds <= 0 || seconds > 600) return 2;
        return Record(args[1], count, static_cast<int>(seconds));
    }
    if (args.size() == 5 && args[0] == "send") return Send(args[1], args[2], args[3], args[4]);
    std::fprintf(stderr, "usage: election_forger record FILE COUNT SECONDS | send FILE KIND SOURCE TO\n");
    return 2;
}
