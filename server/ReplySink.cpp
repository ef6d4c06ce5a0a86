/*
 * Packs answers into one byte buffer; entries keep offsets, which stay valid when it grows.
 */
#include "server/ReplySink.h"

namespace server {

void Outbox::send(SourceKey to, const uint8_t* data, size_t length) {
    _entries.push_back(Entry{to, _bytes.size(), length});
    _bytes.insert(_bytes.end(), data, data + length);
}

void Outbox::clear() {
    _entries.clear();
    _bytes.clear();
}

} // namespace server
