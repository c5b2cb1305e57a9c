/*
 * Runs a minimal HTTP/1.1 server on the loopback address and records every request it answers.
 * start() binds a non-blocking listener to a kernel-chosen port, registers it and an eventfd with
 * epoll, and runs serve() on its own thread. serve() reads each connection into a buffer, cuts out
 * complete requests using the header end and Content-Length, chooses a fixed JSON answer by path
 * and method, writes it, and appends a timed ReceivedRequest to received_ under mu_. take() swaps
 * that vector out under the same mutex, so another thread can drain it while serving goes on.
 * stop() signals the eventfd, joins the thread and closes the descriptors.
 */
#include "Responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>

namespace orbelo::bench {

// The seconds are widened to 64 bits before scaling, so the sum cannot overflow; for example,
// tv_sec 3 and tv_nsec 5 give 3000000005.
int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

namespace {

// Holds bytes that have been read but not yet consumed as complete requests, so a request split
// across reads waits here until the rest arrives.
struct Connection {
    std::string in;
};

// Writes until every byte is out. On EAGAIN or EINTR it waits up to one second for the socket to
// become writable and tries again; any other error, or a zero return, ends the call silently.
// MSG_NOSIGNAL stops a vanished peer from raising SIGPIPE.
void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            return;  // the client went away
        }
    }
}

// The Date header every HTTP server sends (the program reads the store's clock from it).
std::string dateHeader() {
    // The format string carries its own CRLF, so the result slots straight into the header block
    // that answer() builds.
    const std::time_t agora = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&agora, &utc);
    char texto[64];
    std::strftime(texto, sizeof texto, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &utc);
    return texto;
}

// Only 200 and 201 get their own reason phrase; every other status is labelled "Not Found".
// extraHeaders must end each of its lines in CRLF, because a bare CRLF follows it to close the
// head.
std::string answer(int status, const std::string& body, const char* extraHeaders = "") {
    const char* reason = status == 200 ? "OK" : status == 201 ? "Created" : "Not Found";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + dateHeader() +
           "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

bool startsWith(const std::string& s, const char* prefix) {
    // Compares the prefix's length from position 0; a string shorter than the prefix compares
    // unequal, so the result is false.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The value of Content-Length in a header block, 0 when there is none.
size_t contentLength(const std::string& head) {
    // Matching starts only after a newline, so the request line itself is never taken for a
    // header, and the name is matched case-insensitively. strtoul skips the space after the colon:
    // "...\r\nContent-Length: 12\r\n" gives 12.
    size_t pos = 0;
    while ((pos = head.find('\n', pos)) != std::string::npos) {
        ++pos;
        if (head.size() - pos >= 15 && strncasecmp(head.c_str() + pos, "content-length:", 15) == 0)
            return std::strtoul(head.c_str() + pos + 15, nullptr, 10);
    }
    return 0;
}

}  // namespace

Responder::Responder() = default;

Responder::~Responder() {
    stop();
}

// Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. A failure of
// socket, bind, listen or getsockname throws runtime_error carrying the errno text.
void Responder::start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error(std::string("responder: cannot listen: ") + std::strerror(errno));
    // Set before the thread starts, so port() and baseUrl() are valid as soon as start() returns.
    port_ = ntohs(a.sin_port);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    // epoll_wait in serve() blocks with no time-out, so a write to this eventfd is the only way
    // stop() can wake it.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = listener_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &e);
    e.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
    // The thread captures this, so it must be joined (by stop() or the destructor) before the
    // object goes away.
    thread_ = std::thread([this] { serve(); });
}

void Responder::stop() {
    // Does nothing before start() or after an earlier stop(), because the thread is no longer
    // joinable once it has been joined.
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
    }
    // The descriptors are closed only after the join, so the serving thread never uses a closed or
    // reused descriptor.
    thread_.join();
    ::close(listener_);
    ::close(epoll_);
    ::close(wake_);
}

std::vector<ReceivedRequest> Responder::take() {
    std::lock_guard lock(mu_);
    std::vector<ReceivedRequest> out;
    // Swapping leaves received_ empty, so each request is handed out exactly once.
    out.swap(received_);
    return out;
}

void Responder::serve() {
    // Touched only by the serving thread, so it needs no lock; the map key is the client socket.
    std::map<int, Connection> connections;
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(epoll_, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wake_) {
                // The wake event closes every client socket and returns at once, leaving any later
                // events in the same batch unhandled.
                for (auto& [c, _] : connections) ::close(c);
                return;
            }
            if (fd == listener_) {
                for (;;) {
                    // Accepts until accept4 fails, which drains the whole backlog on a single
                    // readiness event.
                    const int c = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c < 0) break;
                    const int yes = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.fd = c;
                    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c, &e);
                    // operator[] creates an empty buffer for the new socket.
                    connections[c];
                }
                continue;
            }
            Connection& conn = connections[fd];
            char buf[65536];
            bool closed = false;
            // Reads until the socket would block. A zero return means the peer closed; the
            // requests already buffered are still answered before the socket is closed.
            for (;;) {
                const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got > 0) {
                    conn.in.append(buf, static_cast<size_t>(got));
                    continue;
                }
                // errno is read only when got is negative, because got == 0 short-circuits the
                // test.
                if (got == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;
                break;
            }
            // Every complete request in the buffer, in order.
            for (;;) {
                const size_t headEnd = conn.in.find("\r\n\r\n");
                if (headEnd == std::string::npos) break;
                // The substring keeps the CRLF that ends the last header line, which contentLength
                // relies on.
                const size_t length = contentLength(conn.in.substr(0, headEnd + 2));
                // For example, a head ending at 100 with length 20 needs at least 124 buffered
                // bytes; with fewer, the request waits for more data.
                if (conn.in.size() < headEnd + 4 + length) break;
                ReceivedRequest r;
                r.receivedNs = MonotonicNs();
                // Splits the request line "METHOD target version" at its first two spaces.
                const size_t sp1 = conn.in.find(' ');
                const size_t sp2 = conn.in.find(' ', sp1 + 1);
                r.method = conn.in.substr(0, sp1);
                r.target = conn.in.substr(sp1 + 1, sp2 - sp1 - 1);
                const std::string path = r.target.substr(0, r.target.find('?'));
                // Bodies are kept only for product paths; "/web_api/products/brands" is excluded.
                const bool product = startsWith(path, "/web_api/products") && !startsWith(path, "/web_api/products/brands");
                if (product) r.body = conn.in.substr(headEnd + 4, length);
                // Removing the consumed request lets the next pass find a pipelined request that
                // follows it.
                conn.in.erase(0, headEnd + 4 + length);

                std::string reply;
                if (startsWith(path, "/web_api/auth")) {
                    // Any method on an auth path gets the same token document: 201 for POST, 200
                    // otherwise.
                    reply = answer(r.method == "POST" ? 201 : 200,
                                   R"({"access_token":"a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0",)"
                                   R"("refresh_token":"b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0",)"
                                   R"("date_activated":"2024-01-01 00:00:00",)"
                                   R"("date_expiration_access_token":"2099-01-01 00:00:00",)"
                                   R"("date_expiration_refresh_token":"2099-01-01 00:00:00"})");
                } else if (r.method == "GET") {
                    // A list of nothing, under the name of its kind ("/web_api/orders" → "Orders").
                    std::string kind = path.substr(std::strlen("/web_api/"));
                    // Keeps only the first segment after "/web_api/": "/web_api/orders/5" becomes
                    // "orders", and then "Orders".
                    kind = kind.substr(0, kind.find('/'));
                    if (!kind.empty()) kind[0] = static_cast<char>(std::toupper(kind[0]));
                    // These two extra headers are the ones TComunicacao reads into its counters
                    // after a successful GET.
                    reply = answer(200, "{\"" + kind + "\":[],\"paging\":{\"total\":0}}",
                                   "total: 0\r\nMEUSPEDIDOS_LIMITOU_REGISTROS: 0\r\n");
                } else if (r.method == "PUT") {
                    // Echoes the last path segment as the id: "/web_api/products/42" gives "42".
                    const std::string id = path.substr(path.find_last_of('/') + 1);
                    reply = answer(200, "{\"id\":\"" + id + "\",\"message\":\"Updated\",\"code\":200}");
                } else if (startsWith(path, "/web_api/config")) {
                    reply = answer(200, R"({"message":"OK","code":200})");
                } else if (path.find("excluir") != std::string::npos) {
                    reply = answer(200, R"({"success_request":true,"msg":"0 registro(s) excluído(s)."})");
                } else {
                    // Every other POST gets a fresh id: 100000 first, then 100001, and so on. Only
                    // this thread changes nextId_.
                    reply = answer(201, "{\"id\":\"" + std::to_string(nextId_++) +
                                            "\",\"message\":\"Created\",\"code\":201}");
                }
                sendAll(fd, reply);
                // Stamped after sendAll returns, so answeredNs minus receivedNs covers building
                // and writing the reply.
                r.answeredNs = MonotonicNs();
                // The lock is held only for the push; it is released at the end of each request.
                std::lock_guard lock(mu_);
                received_.push_back(std::move(r));
            }
            // Removed from epoll before closing, then dropped from the map, so a later socket that
            // reuses this number starts with an empty buffer.
            if (closed) {
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
                ::close(fd);
                connections.erase(fd);
            }
        }
    }
}

}  // namespace orbelo::bench
