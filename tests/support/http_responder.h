// http_responder.h: a small HTTP server of the tests' own on 127.0.0.1: it records each request (method, agent, the
// fields of a multipart form) and answers what the test set, or holds the connection silent until it is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test {

struct http_request_record {
    std::string method;
    std::string path;
    std::string agent;
    std::map<std::string, std::string> fields;
};

class http_responder {
public:
    http_responder(); // listening on a port of 127.0.0.1 the system picks
    ~http_responder();
    http_responder(const http_responder &) = delete;
    http_responder &operator=(const http_responder &) = delete;

    uint16_t port() const { return port_; }
    std::string url(const std::string &path = "/plugins/find") const;
    void answer_with(const std::string &body);
    // Requests are read and recorded but never answered; the connection stays open until the responder goes.
    void hold_silent(bool silent);
    std::vector<http_request_record> requests();

private:
    void serve();
    void serve_connection(int connection);

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::string body_;
    bool silent_ = false;
    std::vector<http_request_record> requests_;
    std::thread thread_;
};

// The multipart form fields of a request body, by name.
std::map<std::string, std::string> parse_multipart_form(const std::string &content_type, const std::string &body);

} // namespace vesk::test
