#pragma once
// The smallest store that the program can run a whole cycle against: HTTP/1.1 on 127.0.0.1, every
// connection kept alive, one thread, a fixed answer per kind of request and nothing stored. It serves
// so little per request that the client's own work is what a timing of a pass shows. It keeps a
// timeline of what it received (monotonic nanoseconds) and the bodies of the product requests, so
// that the bare loop can send exactly those again.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orbelo::bench {

// Nanoseconds of the monotonic clock, comparable between the processes of one machine.
int64_t MonotonicNs();

struct ReceivedRequest {
    int64_t receivedNs = 0;  // the whole request was read
    int64_t answeredNs = 0;  // the answer was written
    std::string method;
    std::string target;  // path and query
    std::string body;    // kept for requests to "/web_api/products" only
};

class Responder {
public:
    Responder();
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    void start();  // an ephemeral port on 127.0.0.1, served from a thread of its own
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // What arrived since the last call, and forgets it.
    std::vector<ReceivedRequest> take();

private:
    void serve();
    int listener_ = -1;
    int epoll_ = -1;
    int wake_ = -1;
    int port_ = 0;
    long long nextId_ = 100000;
    std::thread thread_;
    std::mutex mu_;
    std::vector<ReceivedRequest> received_;
};

}  // namespace orbelo::bench
