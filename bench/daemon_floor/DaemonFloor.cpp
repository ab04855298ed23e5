// The floor for a daemon's start-up time and memory: the least a daemon of this project does,
// linked as the daemons are (the C++ standard library, libsystemd, the same hardening). It opens
// its UDP socket, tells systemd it is ready, writes one line and waits for SIGTERM or SIGINT.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <iostream>

namespace {

// A port of no program of the project.
constexpr unsigned short kFloorPort = 8099;

}  // namespace

int main() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kFloorPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::cerr << "daemon floor: bind failed\n";
        close(fd);
        return 1;
    }
    sd_notify(0, "READY=1");
    std::cout << "listening" << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    close(fd);
    return 0;
}
