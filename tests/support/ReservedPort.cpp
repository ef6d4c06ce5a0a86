#include "support/ReservedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

uint16_t reserve(int type) {
    // Never closed: the descriptor goes with the process, and with it the port.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Without a reserved port a test could reach a real server by accident.
        std::perror("reserving a port on 127.0.0.1");
        std::abort();
    }
    return ntohs(address.sin_port);
}

} // namespace

uint16_t reservedRefusingTcpPort() {
    return reserve(SOCK_STREAM);
}

uint16_t reservedSilentUdpPort() {
    return reserve(SOCK_DGRAM);
}

} // namespace testsupport
