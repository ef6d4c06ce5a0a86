// zorvo-loadgen: N simulated clients over loopback against a running zorvo-server. Each client
// joins (retrying, as a player at the join menu would, when the handshake goes unanswered or the
// server is busy), then, like the game's online match, asks for state ten times a second (one
// request outstanding), acknowledges each update, steers now and then, drops a bomb now and then,
// asks for the scores every three seconds, moves on from where the server says it is, heads for
// the pellets the server places in its view now and then and claims each one it reaches (a 0x40
// event, as the game's food check sends), and leaves at the end. The run is bounded in clients and
// in time and stops by itself.
//
// It reports the state-request-to-update latency (p50, p99, max), the bytes each client
// received and sent per second, and, when given the web port, the server's CPU time per step
// from /health. Figures count from --settle seconds into the run, once the crowd has joined.
// With --threads the clients are shared out between that many threads of the one process, so
// that a crowd of thousands is not limited by one core of the generator. With --ws-port,
// --ws-clients of them play through the server's WebSocket door instead (one binary message a
// datagram; their bytes are counted without the framing), spread over the threads like the
// rest, and the figures are given for each door too. With --attack, hostile clients of the door
// run beside them for the whole run (see tests/support/DoorAttackers.h).

#include "engine/platform/WebSocketClient.h"
#include "game/online/protocol.h"
#include "support/DoorAttackers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int MAX_CLIENTS = 40000;
constexpr int MAX_THREADS = 64;
constexpr int MAX_SECONDS = 600;
constexpr int64_t REQUEST_PERIOD_MS = 100;
// An unanswered request is given up after two request periods, as the game client gives up on
// one soon after its round trip: a pending session is answered only as far as its requests pay
// for, so a client that waited a second per lost request would not prove itself in time.
constexpr int64_t REQUEST_LOST_MS = 200;
constexpr int64_t SCORE_PERIOD_MS = 3000;
// A pellet this close to the creature's centre is claimed: inside the radius of any creature, so
// a server that checks the touch approves it unless somebody else was first.
constexpr float EAT_REACH = 30.0f;
// A connection attempt sends HELLO and waits this long for JOIN_ACCEPTED, as the join menu does.
constexpr int64_t JOIN_WINDOW_MS = 3001;
// Attempts of one join at most; between two, a wait that doubles from the first up to the last.
constexpr int MAX_JOIN_ATTEMPTS = 8;
constexpr int64_t FIRST_RETRY_WAIT_MS = 500;
constexpr int64_t LONGEST_RETRY_WAIT_MS = 4000;

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Options {
    std::string server = "127.0.0.1";
    int port = 8080;
    int httpPort = 0;
    int clients = 100;
    int seconds = 30;
    int joinRate = 200;  // joins started per second
    bool spread = true;  // bind clients to 127.0.0.2 .. 127.0.0.251
    int dropPercent = 0; // datagrams lost each way, as a lossy network would
    int wsPort = 0;      // the WebSocket door
    int wsClients = 0;   // how many of the clients go through it
    std::string attack; // never-reads, flood, big, text, handshakes or handshake-storm, with commas
    int threads = 1;
    int settleSeconds = 0; // figures count from this far into the run
};

// The lossy link: each datagram, sent or received, is lost with the configured chance. Each
// thread draws its own losses.
thread_local uint64_t g_dropped = 0;
int g_dropPercent = 0;
thread_local std::mt19937 g_loss{20261223};
bool lost() {
    if (g_dropPercent <= 0) return false;
    if (std::uniform_int_distribution<int>(0, 99)(g_loss) >= g_dropPercent) return false;
    ++g_dropped;
    return true;
}

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](int* out, int lo, int hi) {
            if (i + 1 >= argc) return false;
            *out = std::atoi(argv[++i]);
            return *out >= lo && *out <= hi;
        };
        bool ok = true;
        if (a == "--server" && i + 1 < argc)
            o->server = argv[++i];
        else if (a == "--port")
            ok = value(&o->port, 1, 65535);
        else if (a == "--http-port")
            ok = value(&o->httpPort, 1, 65535);
        else if (a == "--clients")
            ok = value(&o->clients, 1, MAX_CLIENTS);
        else if (a == "--seconds")
            ok = value(&o->seconds, 1, MAX_SECONDS);
        else if (a == "--join-rate")
            ok = value(&o->joinRate, 1, 100000);
        else if (a == "--one-address")
            o->spread = false;
        else if (a == "--drop")
            ok = value(&o->dropPercent, 0, 90);
        else if (a == "--ws-port")
            ok = value(&o->wsPort, 1, 65535);
        else if (a == "--ws-clients")
            ok = value(&o->wsClients, 0, MAX_CLIENTS);
        else if (a == "--attack" && i + 1 < argc)
            o->attack = argv[++i];
        else if (a == "--threads")
            ok = value(&o->threads, 1, MAX_THREADS);
        else if (a == "--settle")
            ok = value(&o->settleSeconds, 0, MAX_SECONDS);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr,
                         "usage: zorvo-loadgen [--server 127.0.0.1] [--port 8080] [--http-port N]\n"
                         "       [--clients 1..%d] [--seconds 1..%d] [--join-rate N] "
                         "[--one-address] [--drop 0..90]\n"
                         "       [--ws-port N [--ws-clients N]] "
                         "[--attack never-reads,flood,big,text,handshakes,handshake-storm]\n"
                         "       [--threads 1..%d] [--settle SECONDS]\n",
                         MAX_CLIENTS, MAX_SECONDS, MAX_THREADS);
            return false;
        }
    }
    // Only this machine is a target.
    in_addr a{};
    if (inet_pton(AF_INET, o->server.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "zorvo-loadgen: --server must be a loopback address (127.x.y.z)\n");
        return false;
    }
    if ((o->wsClients > 0 || !o->attack.empty()) && o->wsPort == 0) {
        std::fprintf(stderr, "zorvo-loadgen: --ws-clients and --attack need --ws-port\n");
        return false;
    }
    o->wsClients = std::min(o->wsClients, o->clients);
    return true;
}

struct Client {
    int fd = -1;
    std::unique_ptr<engine::WebSocketClient> ws; // through the door instead of UDP
    // Joining: an attempt is waiting for its answer; Retrying: waiting to make the next one.
    enum class Phase {
        Idle,
        Joining,
        Retrying,
        Playing,
        Refused,
        Unanswered,
        Left
    } phase = Phase::Idle;
    uint16_t id = 0;
    float x = 0, y = 0;
    int16_t heading = 0;
    int64_t joinSentUs = 0;
    int joinAttempts = 0;      // of the join under way
    int64_t retryAtUs = 0;     // Retrying: when the next attempt goes
    int64_t requestSentUs = 0; // 0: none outstanding
    int64_t nextRequestUs = 0;
    int64_t nextSteerUs = 0;
    int64_t nextBombUs = 0;
    int64_t nextScoresUs = 0;
    int64_t playingSinceUs = 0;
    uint32_t eventKey = 1;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    // What was received and sent before the figures started to count.
    uint64_t bytesInBefore = 0, bytesOutBefore = 0;
    int64_t rejoinUs = 0; // after a death: when to join again
    // Pellets the server has placed in this client's view and not yet said are gone, by id
    // (the id is the spot).
    std::unordered_map<uint32_t, bool> pellets;
};

struct Totals {
    std::vector<double> latencyMs;
    std::vector<double> wsLatencyMs; // of the door's clients alone
    uint64_t wsBytesIn = 0, wsUpdates = 0;
    double wsPlayingSeconds = 0;
    uint64_t lost = 0, updates = 0, acks = 0, refused = 0, joined = 0, bytesIn = 0, deaths = 0;
    uint64_t bytesOut = 0, dropped = 0;
    // Connection attempts made (each sends HELLO), the ones beyond each join's first, refusals
    // of a busy server (retried), and joins given up after every attempt went unanswered.
    uint64_t attempts = 0, retries = 0, busy = 0, unanswered = 0;
    // Pellets claimed, and the server's answers to the claims.
    uint64_t mealsClaimed = 0, mealsApproved = 0, mealsRefused = 0, unitsGained = 0;
    double playingSeconds = 0;
    double cpuSamples = 0, cpuSum = 0, cpuMax = 0;
    bool failed = false; // a connection of the door could not even be started
};

// Whether client i plays through the WebSocket door: --ws-clients of them, spread evenly over
// the clients (and so over the threads).
bool throughDoor(const Options& o, size_t i) {
    const auto n = static_cast<size_t>(o.clients), door = static_cast<size_t>(o.wsClients);
    return (i * door) / n != ((i + 1) * door) / n;
}

// The loopback address client i sends from (host order).
uint32_t clientHost(const Options& o, size_t i) {
    return o.spread ? (0x7F000002u + static_cast<uint32_t>(i % 250)) : 0x7F000001u;
}

sockaddr_in serverAddress(const Options& o) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(o.port));
    inet_pton(AF_INET, o.server.c_str(), &a.sin_addr);
    return a;
}

void sendTo(Client& c, const sockaddr_in& to, const protocol::Bytes& bytes) {
    c.bytesOut += bytes.size();
    if (c.ws) {
        // Nothing is lost over the door.
        c.ws->send(bytes.data(), bytes.size());
        return;
    }
    if (lost()) return;
    ::sendto(c.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

protocol::SnapshotMessage keyedEvent(uint8_t kind, Client& c) {
    protocol::SnapshotMessage m{kind, 0, protocol::Snapshot::of(c.x, c.y, c.heading, 1.0f, 0), {}};
    const uint32_t key = c.eventKey++;
    for (int shift = 24; shift >= 0; shift -= 8)
        m.own.push_back(static_cast<uint8_t>(key >> shift));
    return m;
}

float pelletX(uint32_t id) {
    return static_cast<float>(protocol::foodX(id));
}
float pelletY(uint32_t id) {
    return static_cast<float>(protocol::foodY(id));
}

// The known pellet nearest to the client, or false when it knows none.
bool nearestPellet(const Client& c, uint32_t* id) {
    float best = 0.0f;
    bool found = false;
    for (const auto& entry : c.pellets) {
        const float dx = pelletX(entry.first) - c.x, dy = pelletY(entry.first) - c.y;
        const float d = dx * dx + dy * dy;
        if (!found || d < best) {
            best = d;
            *id = entry.first;
            found = true;
        }
    }
    return found;
}

// Claims every known pellet within reach, as the game's food check does: the pellet leaves the
// client's own list at once and the server is told with a 0x40 event naming it.
void claimPelletsInReach(Client& c, const sockaddr_in& server, Totals& totals) {
    for (auto it = c.pellets.begin(); it != c.pellets.end();) {
        const float dx = pelletX(it->first) - c.x, dy = pelletY(it->first) - c.y;
        if (dx * dx + dy * dy > EAT_REACH * EAT_REACH) {
            ++it;
            continue;
        }
        protocol::SnapshotMessage m = keyedEvent(protocol::EVENT_EAT, c);
        for (int shift = 24; shift >= 0; shift -= 8)
            m.own.push_back(static_cast<uint8_t>(it->first >> shift));
        sendTo(c, server, protocol::encode(m));
        ++totals.mealsClaimed;
        it = c.pellets.erase(it);
    }
}

// GET /health over a plain socket; the body, or empty.
std::string fetchHealth(const Options& o) {
    if (o.httpPort == 0) return {};
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = serverAddress(o);
    a.sin_port = htons(static_cast<uint16_t>(o.httpPort));
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request =
            "GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        ::send(fd, request.data(), request.size(), 0);
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t body = out.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : out.substr(body + 4);
}

double jsonNumber(const std::string& json, const char* key) {
    const std::string needle = std::string("\"") + key + "\":";
    const size_t at = json.find(needle);
    return at == std::string::npos ? -1.0 : std::atof(json.c_str() + at + needle.size());
}

} // namespace

// One thread's share of the clients, from start to end; its figures go to `totals`. Thread 0
// also samples the server's step times.
void play(const Options& o, std::vector<Client>& clients, size_t first, size_t count, int thread,
          int64_t start, int64_t end, Totals& totals) {
    const sockaddr_in server = serverAddress(o);
    std::mt19937 random(7 + static_cast<unsigned>(thread));
    g_loss.seed(20261223u + static_cast<unsigned>(thread));
    const int64_t settleUs = start + static_cast<int64_t>(o.settleSeconds) * 1000000;
    bool settled = o.settleSeconds == 0;
    const int joinRate = std::max(1, o.joinRate / std::max(1, o.threads));
    const int64_t joinSpacing = 1000000 / joinRate;
    size_t nextJoin = first;
    const size_t last = first + count;
    int64_t nextJoinUs = start;
    std::vector<pollfd> polls(count);
    // The door's connections of this share, opened here: each thread polls its own.
    const std::string doorUrl = "ws://" + o.server + ":" + std::to_string(o.wsPort) + "/play";
    engine::WebSocketClient* doorPoller = nullptr; // polls every connection of this thread
    for (size_t i = first; i < last; ++i) {
        Client& c = clients[i];
        if (!throughDoor(o, i)) continue;
        c.ws = std::make_unique<engine::WebSocketClient>();
        char local[INET_ADDRSTRLEN];
        in_addr a{htonl(clientHost(o, i))};
        inet_ntop(AF_INET, &a, local, sizeof local);
        if (!c.ws->open(doorUrl, {}, local)) {
            std::fprintf(stderr, "zorvo-loadgen: cannot open connection %zu\n", i);
            totals.failed = true;
            for (size_t k = first; k <= i; ++k) clients[k].ws.reset();
            return;
        }
        if (!doorPoller) doorPoller = c.ws.get();
    }
    // A share of UDP clients alone waits on an epoll set: a poll over thousands of sockets
    // costs the generator more than the clients' own work, and would cap the figures it makes.
    int readiness = -1;
    std::vector<epoll_event> events;
    std::vector<size_t> ready;
    if (!doorPoller) {
        readiness = ::epoll_create1(EPOLL_CLOEXEC);
        for (size_t j = 0; j < count && readiness >= 0; ++j) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = j;
            if (::epoll_ctl(readiness, EPOLL_CTL_ADD, clients[first + j].fd, &e) != 0) {
                ::close(readiness);
                readiness = -1;
            }
        }
        events.resize(std::max<size_t>(count, 1));
    }
    std::vector<uint8_t> buffer(65536);
    double cpuSamples = 0, cpuSum = 0, cpuMax = 0;
    int64_t nextHealthUs = start + 2000000;

    // One connection attempt: HELLO, then the answers to what the server asks, within the join
    // window. The client keeps its socket, so a server that did take the JOIN but whose
    // JOIN_ACCEPTED was lost answers the next attempt with the same session.
    auto attempt = [&](Client& c, int64_t now) {
        sendTo(c, server, protocol::encode(protocol::Hello{}));
        c.phase = Client::Phase::Joining;
        c.joinSentUs = now;
        if (c.joinAttempts++ > 0) ++totals.retries;
        ++totals.attempts;
    };
    // After an attempt that failed: waits to try again, or gives up when every attempt is made.
    // A little jitter keeps clients that failed together from trying again together.
    auto retryLater = [&](Client& c, int64_t now) {
        if (c.joinAttempts >= MAX_JOIN_ATTEMPTS) return false;
        const int64_t waitMs =
            std::min(LONGEST_RETRY_WAIT_MS, FIRST_RETRY_WAIT_MS << (c.joinAttempts - 1));
        c.phase = Client::Phase::Retrying;
        c.retryAtUs = now + waitMs * 1000 + static_cast<int64_t>(random() % 250000);
        return true;
    };
    auto join = [&](Client& c, int64_t now) {
        c.joinAttempts = 0;
        attempt(c, now);
    };

    while (nowUs() < end) {
        int64_t now = nowUs();
        while (nextJoin < last && now >= nextJoinUs) {
            join(clients[nextJoin++], now);
            nextJoinUs += joinSpacing;
        }
        if (!settled && now >= settleUs) {
            // The figures start now: what came before is the crowd joining.
            settled = true;
            totals.latencyMs.clear();
            totals.wsLatencyMs.clear();
            totals.lost = totals.updates = totals.wsUpdates = 0;
            for (size_t i = first; i < last; ++i) {
                clients[i].bytesInBefore = clients[i].bytesIn;
                clients[i].bytesOutBefore = clients[i].bytesOut;
            }
        }
        for (size_t k = first; k < last; ++k) {
            Client& c = clients[k];
            if (c.phase == Client::Phase::Left && c.rejoinUs != 0 && now >= c.rejoinUs) {
                c.rejoinUs = 0;
                c.requestSentUs = 0;
                join(c, now);
            }
            if (c.phase == Client::Phase::Retrying && now >= c.retryAtUs) attempt(c, now);
            if (c.phase == Client::Phase::Joining && now - c.joinSentUs > JOIN_WINDOW_MS * 1000 &&
                !retryLater(c, now)) {
                c.phase = Client::Phase::Unanswered;
                ++totals.unanswered;
            }
            if (c.phase != Client::Phase::Playing) continue;
            if (c.requestSentUs != 0 && now - c.requestSentUs > REQUEST_LOST_MS * 1000) {
                ++totals.lost;
                c.requestSentUs = 0;
            }
            if (c.requestSentUs == 0 && now >= c.nextRequestUs) {
                sendTo(c, server,
                       protocol::encode(protocol::StateRequest{
                           0, protocol::Snapshot::of(c.x, c.y, c.heading, 1.0f, 0)}));
                c.requestSentUs = now;
                c.nextRequestUs = now + REQUEST_PERIOD_MS * 1000;
            }
            if (now >= c.nextSteerUs) {
                // Every other turn heads for the nearest pellet it knows, the others anywhere.
                uint32_t pellet = 0;
                if (random() % 2 == 0 && nearestPellet(c, &pellet)) {
                    const float angle = std::atan2(pelletY(pellet) - c.y, pelletX(pellet) - c.x) *
                                        180.0f / 3.14159265f;
                    c.heading = static_cast<int16_t>(std::lround(angle));
                } else {
                    c.heading = static_cast<int16_t>(static_cast<int>(random() % 361) - 180);
                }
                sendTo(c, server, protocol::encode(keyedEvent(protocol::EVENT_STEER, c)));
                c.nextSteerUs = now + 500000 + static_cast<int64_t>(random() % 1000000);
            }
            if (now >= c.nextBombUs) {
                sendTo(c, server, protocol::encode(keyedEvent(protocol::EVENT_BOMB_DROP, c)));
                c.nextBombUs = now + 3000000 + static_cast<int64_t>(random() % 4000000);
            }
            if (now >= c.nextScoresUs) {
                sendTo(c, server, protocol::encode(protocol::ScoreboardRequest{0, 1}));
                c.nextScoresUs = now + SCORE_PERIOD_MS * 1000;
            }
        }

        ready.clear();
        if (readiness >= 0) {
            const int n =
                ::epoll_wait(readiness, events.data(), static_cast<int>(events.size()), 2);
            if (n <= 0) continue;
            for (int e = 0; e < n; ++e)
                ready.push_back(static_cast<size_t>(events[static_cast<size_t>(e)].data.u64));
        } else {
            // The door's connections change their sockets as they open: the set is made anew.
            if (doorPoller) doorPoller->poll();
            for (size_t j = 0; j < count; ++j) {
                const Client& c = clients[first + j];
                polls[j] = pollfd{c.ws ? c.ws->descriptor() : c.fd, POLLIN, 0};
            }
            if (::poll(polls.data(), polls.size(), 2) <= 0) continue;
            for (size_t j = 0; j < count; ++j)
                if ((polls[j].revents & POLLIN) || clients[first + j].ws) ready.push_back(j);
        }
        now = nowUs();
        if (doorPoller) doorPoller->poll();
        std::vector<uint8_t> message;
        for (const size_t j : ready) {
            const size_t i = first + j;
            Client& c = clients[i];
            for (;;) {
                ssize_t n = 0;
                if (c.ws) {
                    if (!c.ws->next(message)) break;
                    n = static_cast<ssize_t>(std::min(message.size(), buffer.size()));
                    std::memcpy(buffer.data(), message.data(), static_cast<size_t>(n));
                    if (n == 0) continue;
                } else {
                    n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
                    if (n <= 0) break;
                    if (lost()) continue;
                }
                c.bytesIn += static_cast<uint64_t>(n);
                const uint8_t type = buffer[0];
                const size_t length = static_cast<size_t>(n);
                if (type == protocol::toClient::JOIN_REQUEST && c.phase == Client::Phase::Joining) {
                    sendTo(c, server,
                           protocol::encode(protocol::Join{"load " + std::to_string(i), 1}));
                } else if (type == protocol::toClient::JOIN_ACCEPTED &&
                           c.phase == Client::Phase::Joining) {
                    protocol::JoinAccepted accepted;
                    if (!protocol::decode(buffer.data(), length, accepted)) continue;
                    c.id = accepted.playerId;
                    c.phase = Client::Phase::Playing;
                    c.pellets.clear();
                    if (c.playingSinceUs == 0) c.playingSinceUs = now;
                    c.nextRequestUs = now;
                    c.nextSteerUs = now + static_cast<int64_t>(random() % 1000000);
                    c.nextBombUs = now + 2000000 + static_cast<int64_t>(random() % 3000000);
                    c.nextScoresUs = now + 1000000;
                    ++totals.joined;
                } else if (type == protocol::toClient::JOIN_REFUSED &&
                           c.phase == Client::Phase::Joining) {
                    // A busy server asks to be tried again later; any other refusal is final.
                    protocol::JoinRefused refusal;
                    const bool busy = protocol::decode(buffer.data(), length, refusal) &&
                                      refusal.reason == protocol::refusal::BUSY;
                    if (busy) ++totals.busy;
                    if (!busy || !retryLater(c, now)) {
                        c.phase = Client::Phase::Refused;
                        ++totals.refused;
                    }
                } else if (type == protocol::toClient::STATE_UPDATE &&
                           c.phase == Client::Phase::Playing) {
                    protocol::StateUpdate update;
                    if (!protocol::decode(buffer.data(), length, update)) continue;
                    ++totals.updates;
                    if (c.ws) ++totals.wsUpdates;
                    if (c.requestSentUs != 0) {
                        const double ms = static_cast<double>(now - c.requestSentUs) / 1000.0;
                        totals.latencyMs.push_back(ms);
                        if (c.ws) totals.wsLatencyMs.push_back(ms);
                        c.requestSentUs = 0;
                    }
                    sendTo(c, server, protocol::encode(protocol::UpdateAck{0, update.sequence}));
                    ++totals.acks;
                    // Move on from where the server has the creature, as a client would.
                    for (const protocol::PlayerChange& p : update.players) {
                        if (p.id != c.id) continue;
                        const float rad = static_cast<float>(c.heading) * 3.14159265f / 180.0f;
                        c.x = p.snapshot.x + std::cos(rad) * 20.0f;
                        c.y = p.snapshot.y + std::sin(rad) * 20.0f;
                    }
                    for (const protocol::FoodRecord& f : update.food) {
                        if (f.kind == protocol::KIND_PLACED) c.pellets[f.id] = true;
                        if (f.kind == protocol::KIND_REMOVED) c.pellets.erase(f.id);
                    }
                    claimPelletsInReach(c, server, totals);
                } else if ((type == protocol::toClient::EVENT_APPROVED ||
                            type == protocol::toClient::EVENT_REJECTED) &&
                           c.phase == Client::Phase::Playing) {
                    protocol::EventAck ack;
                    if (!protocol::decode(buffer.data(), length, ack) ||
                        ack.eventKind != protocol::EVENT_EAT)
                        continue;
                    if (ack.approved) {
                        ++totals.mealsApproved;
                        totals.unitsGained += ack.units;
                    } else {
                        ++totals.mealsRefused;
                    }
                } else if (type == protocol::toClient::PLAYER_KILLED &&
                           c.phase == Client::Phase::Playing) {
                    // Killed: the match ends for this client, which leaves and comes back, as
                    // a player pressing play again would.
                    protocol::PlayerKilled kill;
                    if (!protocol::decode(buffer.data(), length, kill) || kill.victimId != c.id)
                        continue;
                    ++totals.deaths;
                    sendTo(c, server, protocol::encode(protocol::Leave{0}));
                    c.phase = Client::Phase::Left;
                    c.rejoinUs = now + 1000000;
                } else if (type == protocol::toClient::MATCH_OVER) {
                    c.phase = Client::Phase::Left;
                    c.rejoinUs = 0;
                }
            }
        }
        if (thread == 0 && now >= nextHealthUs && o.httpPort != 0) {
            const std::string health = fetchHealth(o);
            const double avg = jsonNumber(health, "step_ms_avg");
            const double max = jsonNumber(health, "step_ms_max");
            if (avg >= 0 && settled && (o.settleSeconds > 0 || totals.joined >= count)) {
                cpuSum += avg;
                cpuMax = std::max(cpuMax, max);
                ++cpuSamples;
            }
            nextHealthUs = now + 1000000;
        }
    }

    const int64_t finish = nowUs();
    const int64_t from = o.settleSeconds > 0 ? settleUs : 0;
    for (size_t k = first; k < last; ++k) {
        Client& c = clients[k];
        if (c.phase == Client::Phase::Playing)
            sendTo(c, server, protocol::encode(protocol::Leave{0}));
        if (c.playingSinceUs != 0)
            totals.playingSeconds +=
                static_cast<double>(finish - std::max(c.playingSinceUs, from)) / 1.0e6;
        totals.bytesIn += c.bytesIn - c.bytesInBefore;
        totals.bytesOut += c.bytesOut - c.bytesOutBefore;
        if (c.ws) {
            if (c.playingSinceUs != 0)
                totals.wsPlayingSeconds +=
                    static_cast<double>(finish - std::max(c.playingSinceUs, from)) / 1.0e6;
            totals.wsBytesIn += c.bytesIn - c.bytesInBefore;
        }
        if (c.fd >= 0) ::close(c.fd);
    }
    if (readiness >= 0) ::close(readiness);
    // The LEAVEs go out before the connections close, on the thread they belong to.
    for (int round = 0; round < 20 && doorPoller; ++round) {
        doorPoller->poll();
        ::usleep(1000);
    }
    for (size_t k = first; k < last; ++k) clients[k].ws.reset();
    totals.dropped = g_dropped;
    totals.cpuSamples = cpuSamples;
    totals.cpuSum = cpuSum;
    totals.cpuMax = cpuMax;
}

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) return 2;
    g_dropPercent = o.dropPercent;

    std::vector<Client> clients(static_cast<size_t>(o.clients));
    for (size_t i = 0; i < clients.size(); ++i) {
        if (throughDoor(o, i)) continue; // its thread opens its connection
        Client& c = clients[i];
        c.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(clientHost(o, i));
        if (c.fd < 0 || ::bind(c.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            std::fprintf(stderr, "zorvo-loadgen: cannot open client socket %zu\n", i);
            return 1;
        }
    }

    std::unique_ptr<testsupport::DoorAttackers> attackers;
    if (!o.attack.empty()) {
        testsupport::DoorAttackers::Options a;
        a.wsPort = static_cast<uint16_t>(o.wsPort);
        std::stringstream kinds(o.attack);
        for (std::string kind; std::getline(kinds, kind, ',');) {
            if (kind == "never-reads")
                a.neverReads = true;
            else if (kind == "flood")
                a.floodRate = 10000;
            else if (kind == "big")
                a.bigFrames = true;
            else if (kind == "text")
                a.text = true;
            else if (kind == "handshakes")
                a.halfHandshakes = 1000;
            else if (kind == "handshake-storm") {
                a.halfHandshakes = 1000;
                a.reopenAfterMs = 0;
            } else {
                std::fprintf(stderr, "zorvo-loadgen: unknown attack '%s'\n", kind.c_str());
                return 2;
            }
        }
        attackers = std::make_unique<testsupport::DoorAttackers>(a);
        attackers->start();
    }

    const int64_t start = nowUs();
    const int64_t end = start + static_cast<int64_t>(o.seconds) * 1000000;
    const int threads = std::min<int>(o.threads, static_cast<int>(clients.size()));
    std::vector<Totals> shares(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    const size_t per = clients.size() / static_cast<size_t>(threads);
    for (int t = 0; t < threads; ++t) {
        const size_t first = per * static_cast<size_t>(t);
        const size_t count = t == threads - 1 ? clients.size() - first : per;
        running.emplace_back(play, std::cref(o), std::ref(clients), first, count, t, start, end,
                             std::ref(shares[static_cast<size_t>(t)]));
    }
    for (std::thread& t : running) t.join();
    if (attackers) attackers->stop();
    Totals totals;
    for (const Totals& t : shares) {
        if (t.failed) return 1;
        totals.latencyMs.insert(totals.latencyMs.end(), t.latencyMs.begin(), t.latencyMs.end());
        totals.wsLatencyMs.insert(totals.wsLatencyMs.end(), t.wsLatencyMs.begin(),
                                  t.wsLatencyMs.end());
        totals.wsBytesIn += t.wsBytesIn;
        totals.wsUpdates += t.wsUpdates;
        totals.wsPlayingSeconds += t.wsPlayingSeconds;
        totals.lost += t.lost;
        totals.updates += t.updates;
        totals.acks += t.acks;
        totals.refused += t.refused;
        totals.joined += t.joined;
        totals.bytesIn += t.bytesIn;
        totals.bytesOut += t.bytesOut;
        totals.deaths += t.deaths;
        totals.dropped += t.dropped;
        totals.attempts += t.attempts;
        totals.retries += t.retries;
        totals.busy += t.busy;
        totals.unanswered += t.unanswered;
        totals.mealsClaimed += t.mealsClaimed;
        totals.mealsApproved += t.mealsApproved;
        totals.mealsRefused += t.mealsRefused;
        totals.unitsGained += t.unitsGained;
        totals.playingSeconds += t.playingSeconds;
        totals.cpuSamples += t.cpuSamples;
        totals.cpuSum += t.cpuSum;
        totals.cpuMax = std::max(totals.cpuMax, t.cpuMax);
    }

    std::vector<double>& l = totals.latencyMs;
    std::sort(l.begin(), l.end());
    auto pct = [&](double p) {
        return l.empty() ? 0.0
                         : l[std::min(l.size() - 1,
                                      static_cast<size_t>(p * static_cast<double>(l.size())))];
    };
    std::printf("clients %d, joins %llu, refused %llu, unanswered %llu, deaths %llu, %d s\n",
                o.clients, static_cast<unsigned long long>(totals.joined),
                static_cast<unsigned long long>(totals.refused),
                static_cast<unsigned long long>(totals.unanswered),
                static_cast<unsigned long long>(totals.deaths), o.seconds);
    std::printf("join attempts %llu, retries %llu, busy refusals %llu (tried again), "
                "at most %d attempts a join\n",
                static_cast<unsigned long long>(totals.attempts),
                static_cast<unsigned long long>(totals.retries),
                static_cast<unsigned long long>(totals.busy), MAX_JOIN_ATTEMPTS);
    std::printf("pellets claimed %llu: approved %llu (%llu food units), refused %llu\n",
                static_cast<unsigned long long>(totals.mealsClaimed),
                static_cast<unsigned long long>(totals.mealsApproved),
                static_cast<unsigned long long>(totals.unitsGained),
                static_cast<unsigned long long>(totals.mealsRefused));
    std::printf("state updates %llu, lost requests %llu\n",
                static_cast<unsigned long long>(totals.updates),
                static_cast<unsigned long long>(totals.lost));
    std::printf("request-to-update latency ms: p50 %.2f, p99 %.2f, max %.2f\n", pct(0.5), pct(0.99),
                l.empty() ? 0.0 : l.back());
    std::printf("bytes received per client per second: %.0f\n",
                totals.playingSeconds > 0
                    ? static_cast<double>(totals.bytesIn) / totals.playingSeconds
                    : 0.0);
    std::printf("bytes sent per client per second: %.0f\n",
                totals.playingSeconds > 0
                    ? static_cast<double>(totals.bytesOut) / totals.playingSeconds
                    : 0.0);
    if (o.wsClients > 0) {
        std::vector<double>& w = totals.wsLatencyMs;
        std::sort(w.begin(), w.end());
        auto wpct = [&](double p) {
            return w.empty() ? 0.0
                             : w[std::min(w.size() - 1,
                                          static_cast<size_t>(p * static_cast<double>(w.size())))];
        };
        const double udpSeconds = totals.playingSeconds - totals.wsPlayingSeconds;
        auto perSecond = [](double n, double seconds) { return seconds > 0 ? n / seconds : 0.0; };
        std::printf("of them through the WebSocket door: %d clients, latency ms p50 %.2f, p99 "
                    "%.2f; bytes per client per second %.0f (over UDP %.0f); updates per client "
                    "per second %.1f (over UDP %.1f)\n",
                    o.wsClients, wpct(0.5), wpct(0.99),
                    perSecond(static_cast<double>(totals.wsBytesIn), totals.wsPlayingSeconds),
                    perSecond(static_cast<double>(totals.bytesIn - totals.wsBytesIn), udpSeconds),
                    perSecond(static_cast<double>(totals.wsUpdates), totals.wsPlayingSeconds),
                    perSecond(static_cast<double>(totals.updates - totals.wsUpdates), udpSeconds));
    }
    if (attackers) {
        const auto& a = attackers->counts();
        std::printf("attackers: flood sent %llu, megabyte frames closed %llu, texts closed %llu, "
                    "wrong closes %llu, half handshakes opened %llu, never-reader joined %d, "
                    "dropped %d\n",
                    static_cast<unsigned long long>(a.floodSent.load()),
                    static_cast<unsigned long long>(a.bigFramesClosed.load()),
                    static_cast<unsigned long long>(a.textClosed.load()),
                    static_cast<unsigned long long>(a.wrongCloses.load()),
                    static_cast<unsigned long long>(a.halfOpened.load()),
                    a.neverReaderJoined.load() ? 1 : 0, a.neverReaderEnded.load() ? 1 : 0);
    }
    if (o.dropPercent > 0)
        std::printf("datagrams dropped by the lossy link: %llu\n",
                    static_cast<unsigned long long>(totals.dropped));
    if (totals.cpuSamples > 0)
        std::printf("server CPU per step (all rooms), ms: avg %.3f, max %.3f\n",
                    totals.cpuSum / totals.cpuSamples, totals.cpuMax);
    return 0;
}
