#pragma once

#include "server/ReplySink.h"
#include "server/SourceKey.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace server {

class UdpSocket;

// Datagrams in and out of the game port many at a time: one recvmmsg takes up to CAPACITY
// waiting datagrams, one sendmmsg sends up to CAPACITY answers, so that a crowd of clients
// costs a system call per batch rather than per datagram.
class DatagramBatch {
public:
    static constexpr size_t CAPACITY = 256;

    struct Datagram {
        SourceKey from;
        const uint8_t* data;
        size_t length;
    };

    // `slot` bytes per datagram: one more than the largest datagram taken, so that a longer
    // one shows (it is cut to the slot).
    explicit DatagramBatch(size_t slot);

    // Takes what is waiting, up to CAPACITY; the datagrams stay valid until the next call.
    // Returns how many were taken (0: none waiting).
    size_t receive(const UdpSocket& socket);
    const Datagram& operator[](size_t i) const { return _received[i]; }

    // Sends every UDP entry of the outbox from entry `from` on, CAPACITY to a call; what the
    // socket cannot take now is dropped, as a lost datagram would be. Entries of other doors are
    // skipped. Returns the datagrams and bytes sent.
    struct Sent {
        uint64_t datagrams = 0, bytes = 0;
    };
    Sent send(const UdpSocket& socket, const Outbox& outbox, size_t from = 0);

private:
    // Header i names address slot i and carries the bytes given.
    void point(size_t i, iovec bytes);

    size_t _slot;
    std::vector<uint8_t> _buffers;
    std::vector<mmsghdr> _headers;
    std::vector<iovec> _vectors;
    std::vector<sockaddr_in> _addresses;
    std::vector<Datagram> _received;
    // The headers are laid out for receiving (a send lays them out its own way).
    bool _receiving = false;
};

} // namespace server
