// Reads a packet capture (pcap, Ethernet) of game connections and prints every GameMessage that
// crossed them, one line each, in capture order:
//   10.77.0.12:8000 > 10.77.0.13:40122 GameOver result=1
// Each direction of each TCP connection is put back together by sequence number, so records
// split over segments or sharing one are read whole. Used by the end-to-end tests and the demo
// to read back what the server told each client.
//
//   game-trace CAPTURE.pcap [PORT]      (PORT: the server's TCP port, default 8000)

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "game/protocol/DirectoryDatagram.h"
#include "shell/cli/CommandLine.h"
#include "shell/net/Ipv4.h"
#include "tools/gametrace/CaptureFile.h"
#include "tools/gametrace/StreamReassembler.h"
#include "tools/gametrace/TcpSegment.h"
#include "tools/gametrace/TraceLine.h"

namespace {

constexpr long kMaxPort = 65535;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: game-trace CAPTURE.pcap [PORT]\n");
        return 2;
    }
    const std::optional<long> port =
        argc > 2 ? shell::ReadOptionNumber(argv[2], 1, kMaxPort) : std::optional<long>(game::kDefaultGamePort);
    if (argc > 3 || !port) {
        std::fprintf(stderr, "usage: game-trace CAPTURE.pcap [PORT]   (PORT: 1 to 65535)\n");
        return 2;
    }
    const int gamePort = static_cast<int>(*port);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gametrace::StreamReassembler reassembler(static_cast<std::uint16_t>(gamePort));
    const bool readable = gametrace::ForEachCapturedFrame(file, [&](std::span<const std::uint8_t> frame) {
        const std::optional<gametrace::TcpSegment> segment = gametrace::ReadTcpSegment(frame);
        if (!segment) return;
        if (segment->flow.source.port != gamePort && segment->flow.destination.port != gamePort) return;
        const gametrace::ReassemblyResult result = reassembler.Add(*segment);
        for (const gametrace::TracedRecord& record : result.records)
            std::printf("%s\n", gametrace::TraceLine(record).c_str());
        if (result.gap) {
            std::fprintf(stderr, "game-trace: gap in %s > %s\n", shell::FormatEndpoint(segment->flow.source).c_str(),
                         shell::FormatEndpoint(segment->flow.destination).c_str());
        }
    });
    if (!readable) {
        std::fprintf(stderr, "game-trace: %s is not a little-endian pcap file\n", argv[1]);
        return 1;
    }
    return 0;
}
