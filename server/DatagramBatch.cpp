/*
 * Moves UDP datagrams in batches through recvmmsg and sendmmsg, using one set of headers, vectors
 * and addresses for both directions. Receiving aims the headers at the batch's own slots, sending
 * at the outbox's bytes, so a flag tells the next receive whether it must lay them out again.
 * Neither direction waits for the socket.
 */
#include "server/DatagramBatch.h"

#include "server/UdpSocket.h"

#include <cerrno>
#include <cstring>

namespace server {

DatagramBatch::DatagramBatch(size_t slot)
    : _slot(slot), _buffers(slot * CAPACITY), _headers(CAPACITY), _vectors(CAPACITY),
      _addresses(CAPACITY), _received(CAPACITY) {}

void DatagramBatch::point(size_t i, iovec bytes) {
    _vectors[i] = bytes;
    mmsghdr& h = _headers[i];
    // Clears the flags, control fields and length left by the header's previous use.
    h = mmsghdr{};
    h.msg_hdr.msg_name = &_addresses[i];
    h.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    h.msg_hdr.msg_iov = &_vectors[i];
    h.msg_hdr.msg_iovlen = 1;
}

size_t DatagramBatch::receive(const UdpSocket& socket) {
    if (socket.descriptor() < 0) return 0;
    if (!_receiving) {
        for (size_t i = 0; i < CAPACITY; ++i) {
            point(i, iovec{_buffers.data() + i * _slot, _slot});
        }
        _receiving = true;
    }
    int n;
    do {
        n = ::recvmmsg(socket.descriptor(), _headers.data(), static_cast<unsigned>(CAPACITY),
                       MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    size_t taken = 0;
    for (int i = 0; i < n; ++i) {
        mmsghdr& h = _headers[static_cast<size_t>(i)];
        // The system wrote the source's length; the next receive offers the whole room again.
        const socklen_t named = h.msg_hdr.msg_namelen;
        h.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        // Only IPv4 sources are peers of this port.
        if (named < sizeof(sockaddr_in) || _addresses[static_cast<size_t>(i)].sin_family != AF_INET)
            continue;
        // Kept datagrams close ranks while their bytes stay put: if the second of three is
        // skipped, _received[1] points into slot 2.
        _received[taken++] = Datagram{sourceKeyOf(_addresses[static_cast<size_t>(i)]),
                                      _buffers.data() + static_cast<size_t>(i) * _slot,
                                      static_cast<size_t>(h.msg_len)};
    }
    return taken;
}

DatagramBatch::Sent DatagramBatch::send(const UdpSocket& socket, const Outbox& outbox,
                                        size_t from) {
    Sent sent;
    if (socket.descriptor() < 0) return sent;
    // Cleared before the first point(), which overwrites the receive layout.
    _receiving = false;
    const std::vector<Outbox::Entry>& entries = outbox.entries();
    size_t next = from;
    while (next < entries.size()) {
        size_t count = 0;
        // Skipped entries take no header, so 300 UDP entries go out as 256 and then 44.
        while (next < entries.size() && count < CAPACITY) {
            const Outbox::Entry& e = entries[next++];
            if (!isUdpKey(e.to)) continue;
            _addresses[count] = socketAddressOf(e.to);
            // iovec has no const form; sending only reads the bytes.
            point(count, iovec{const_cast<uint8_t*>(outbox.bytes() + e.offset), e.length});
            ++count;
        }
        size_t done = 0;
        while (done < count) {
            // An error is returned only when the first datagram offered fails; a later failure
            // just shortens the count. With 10 offered and 4 sent, the next call starts at the
            // fifth, so an error there concerns that one alone.
            const int n = ::sendmmsg(socket.descriptor(), _headers.data() + done,
                                     static_cast<unsigned>(count - done), MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                // A full socket buffer (or a peer the system refuses): that datagram is
                // lost, the rest still go.
                ++done;
                continue;
            }
            for (int i = 0; i < n; ++i) {
                ++sent.datagrams;
                sent.bytes += _headers[done + static_cast<size_t>(i)].msg_len;
            }
            done += static_cast<size_t>(n);
        }
    }
    return sent;
}

} // namespace server
