// Reads a packet capture (pcap, Ethernet) of game connections and prints every GameMessage that
// crossed them, one line each, in capture order:
//   10.77.0.12:8000 > 10.77.0.13:40122 GameOver result=1
// Each direction of each TCP connection is put back together by sequence number, so records
// split over segments or sharing one are read whole. Used by the end-to-end tests and the demo
// to read back what the server told each client.
//
//   game-trace CAPTURE.pcap [PORT]      (PORT: the server's TCP port, default 8000)

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/GameMessage.h"

namespace {

struct Direction {
    bool started = false;
    std::uint32_t nextSequence = 0;
    std::vector<std::uint8_t> pending;  // bytes of the current record
};

using FlowKey = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t>;

std::string Endpoint(std::uint32_t address, std::uint16_t port) {
    in_addr in{};
    in.s_addr = address;
    return std::string(inet_ntoa(in)) + ":" + std::to_string(port);
}

const char* TypeName(std::int32_t type) {
    static const char* const names[] = {"RegisterAlias", "PlayerList", "ChooseOpponent", "Move",
                                        "OpponentMove", "GameStart", "GameOver", "Disconnect"};
    return type >= 0 && type <= 7 ? names[type] : "Unknown";
}

void PrintRecord(const FlowKey& key, const game::GameRecord& record) {
    const game::GameMessage m = game::DecodeGameMessage(record);
    std::printf("%s > %s %s", Endpoint(std::get<0>(key), std::get<1>(key)).c_str(),
                Endpoint(std::get<2>(key), std::get<3>(key)).c_str(), TypeName(m.type));
    switch (m.type) {
        case game::RegisterAlias:
        case game::ChooseOpponent: std::printf(" name=%s", m.name.c_str()); break;
        case game::PlayerList: std::printf(" list=%s", m.playerList.c_str()); break;
        case game::Move:
        case game::OpponentMove: std::printf(" cell=%d", m.cell); break;
        case game::GameStart:
            std::printf(" name=%s token=%d movesFirst=%d", m.name.c_str(), m.token, m.movesFirst);
            break;
        case game::GameOver: std::printf(" result=%d", m.result); break;
        default: std::printf(" type=%d", m.type); break;
    }
    std::printf("\n");
}

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: game-trace CAPTURE.pcap [PORT]\n");
        return 2;
    }
    const int gamePort = argc > 2 ? std::atoi(argv[2]) : 8000;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 24 || !(file[0] == 0xd4 && file[1] == 0xc3 && file[2] == 0xb2 && file[3] == 0xa1)) {
        std::fprintf(stderr, "game-trace: %s is not a little-endian pcap file\n", argv[1]);
        return 1;
    }
    std::map<FlowKey, Direction> flows;
    std::size_t at = 24;
    while (at + 16 <= file.size()) {
        const std::uint32_t captured = file[at + 8] | file[at + 9] << 8 | file[at + 10] << 16 |
                                       static_cast<std::uint32_t>(file[at + 11]) << 24;
        const std::uint8_t* frame = file.data() + at + 16;
        at += 16 + captured;
        if (at > file.size() || captured < 14 + 20) continue;
        if (Be16(frame + 12) != 0x0800) continue;  // IPv4 only
        const std::uint8_t* ip = frame + 14;
        const std::size_t ipHeader = (ip[0] & 0x0F) * 4u;
        if (ip[9] != 6 || captured < 14 + ipHeader + 20) continue;  // TCP only
        const std::size_t ipTotal = Be16(ip + 2);
        const std::uint8_t* tcp = ip + ipHeader;
        const std::size_t tcpHeader = (tcp[12] >> 4) * 4u;
        const std::uint16_t sourcePort = Be16(tcp);
        const std::uint16_t destPort = Be16(tcp + 2);
        if (sourcePort != gamePort && destPort != gamePort) continue;
        const bool syn = (tcp[13] & 0x02) != 0;
        const std::uint32_t sequence = Be32(tcp + 4);
        std::uint32_t sourceAddr, destAddr;
        std::memcpy(&sourceAddr, ip + 12, 4);
        std::memcpy(&destAddr, ip + 16, 4);
        const FlowKey key{sourceAddr, sourcePort, destAddr, destPort};
        Direction& flow = flows[key];
        if (syn) {
            flow = Direction{};
            flow.started = true;
            flow.nextSequence = sequence + 1;
            continue;
        }
        if (!flow.started) continue;
        if (ipTotal < ipHeader + tcpHeader) continue;
        const std::size_t payloadSize = std::min<std::size_t>(ipTotal - ipHeader - tcpHeader,
                                                              captured - 14 - ipHeader - tcpHeader);
        const std::uint8_t* payload = tcp + tcpHeader;
        if (payloadSize == 0) continue;  // a bare ACK, FIN or RST carries no record bytes
        // Skip what was seen already (retransmissions). A gap means the capture missed bytes:
        // that direction can no longer be read, so it is reported and left.
        const std::uint32_t skip = flow.nextSequence - sequence;
        if (static_cast<std::int32_t>(skip) < 0) {
            std::fprintf(stderr, "game-trace: gap in %s > %s\n", Endpoint(sourceAddr, sourcePort).c_str(),
                         Endpoint(destAddr, destPort).c_str());
            flow.started = false;
            continue;
        }
        for (std::size_t i = skip; i < payloadSize; ++i) {
            flow.pending.push_back(payload[i]);
            if (flow.pending.size() == game::kGameMessageSize) {
                game::GameRecord record{};
                std::copy(flow.pending.begin(), flow.pending.end(), record.begin());
                PrintRecord(key, record);
                flow.pending.clear();
            }
        }
        if (payloadSize > skip) flow.nextSequence = sequence + static_cast<std::uint32_t>(payloadSize);
    }
    return 0;
}
