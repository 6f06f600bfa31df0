// http_responder.cpp: the tests' HTTP server on 127.0.0.1, one connection at a time on a thread of its own.

#include "support/http_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vesk::test {

namespace {

// Every wait is a poll of this many ms, so that the thread sees the stop within it.
constexpr int POLL_STEP_MS = 20;

// Takes a head whose last header line still ends in CRLF, and returns "" both for a missing header
// and for an empty value. Names match without regard to case.
std::string header_value(const std::string &head, const char *name)
{
    size_t at = 0;
    const size_t length = strlen(name);
    // Starting at the first CRLF skips the request line; each later round begins just after a line
    // break, so a name can match only at the start of a line.
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (head.size() >= at + length + 1 && !strncasecmp(head.c_str() + at, name, length)
            && head[at + length] == ':') {
            size_t start = head.find_first_not_of(' ', at + length + 1);
            size_t end = head.find("\r\n", at);
            if (start == std::string::npos || start > end) return "";
            return head.substr(start, end - start);
        }
    }
    return "";
}

} // namespace

// Gives an empty map when the content type has no boundary, as for a request that is not a form.
// If a name occurs twice, the later part wins.
std::map<std::string, std::string> parse_multipart_form(const std::string &content_type, const std::string &body)
{
    std::map<std::string, std::string> fields;
    size_t at = content_type.find("boundary=");
    if (at == std::string::npos) return fields;
    // With "boundary=XY" the delimiter searched for in the body is "--XY"; 9 is the length of
    // "boundary=".
    const std::string boundary = "--" + content_type.substr(at + 9);
    size_t part = body.find(boundary);
    while (part != std::string::npos) {
        // The 2 steps over the CRLF after the delimiter. After the closing delimiter those two
        // characters are "--", no further part head is found, and the loop ends.
        size_t head_start = part + boundary.size() + 2;
        size_t head_end = body.find("\r\n\r\n", head_start);
        size_t next = body.find("\r\n" + boundary, head_start);
        if (head_end == std::string::npos || next == std::string::npos || head_end > next) break;
        std::string head = body.substr(head_start, head_end - head_start);
        size_t name_at = head.find("name=\"");
        if (name_at != std::string::npos) {
            size_t name_end = head.find('"', name_at + 6);
            // The value runs from past the blank line up to the CRLF before the next delimiter, so
            // that line break is not part of it.
            fields[head.substr(name_at + 6, name_end - name_at - 6)] = body.substr(head_end + 4, next - head_end - 4);
        }
        part = next + 2;
    }
    return fields;
}

// Binding to port 0 lets the system choose, and getsockname reads the choice back. Listening
// begins before the thread does, so a client may connect at once and wait in the queue. If a step
// fails, the port stays 0.
http_responder::http_responder()
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 && listen(listener_, 8) == 0
        && getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] { serve(); });
}

// The flag must come before the join, or serve() would not return; the listener is closed only
// after the join because the thread polls it until then.
http_responder::~http_responder()
{
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
}

std::string http_responder::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void http_responder::answer_with(const std::string &body)
{
    std::lock_guard<std::mutex> guard(lock_);
    body_ = body;
}

void http_responder::hold_silent(bool silent)
{
    std::lock_guard<std::mutex> guard(lock_);
    silent_ = silent;
}

// Returns a copy, since the serving thread may append while the caller reads.
std::vector<http_request_record> http_responder::requests()
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void http_responder::serve()
{
    while (!stopping_) {
        pollfd ready = {listener_, POLLIN, 0};
        if (poll(&ready, 1, POLL_STEP_MS) != 1) continue;
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        serve_connection(connection);
        close(connection);
    }
}

// Reads one request, records it, then answers or stays silent. The caller closes the connection on
// every path.
void http_responder::serve_connection(int connection)
{
    std::string received;
    size_t head_end = std::string::npos;
    size_t content_length = 0;
    bool continued = false;
    while (!stopping_) {
        // The 4 is the blank line's CRLFCRLF: a head ending at 100 with a Content-Length of 20 is
        // complete at 124 bytes. Without that header the length is 0 and the head alone completes
        // the request.
        if (head_end != std::string::npos && received.size() >= head_end + 4 + content_length) break;
        pollfd ready = {connection, POLLIN, 0};
        if (poll(&ready, 1, POLL_STEP_MS) != 1) continue;
        char bytes[4096];
        ssize_t count = recv(connection, bytes, sizeof(bytes), 0);
        if (count <= 0) return;
        received.append(bytes, size_t(count));
        if (head_end == std::string::npos && (head_end = received.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = received.substr(0, head_end + 2);
            content_length = size_t(strtoul(header_value(head, "Content-Length").c_str(), nullptr, 10));
            // A client that sends this header may hold its body back until told to go on, so the
            // interim reply goes out while the loop is still reading.
            if (!continued && !strcasecmp(header_value(head, "Expect").c_str(), "100-continue")) {
                continued = true;
                const char go_on[] = "HTTP/1.1 100 Continue\r\n\r\n";
                send(connection, go_on, sizeof(go_on) - 1, MSG_NOSIGNAL);
            }
        }
    }
    if (head_end == std::string::npos) return;

    const std::string head = received.substr(0, head_end + 2);
    http_request_record record;
    size_t space = head.find(' ');
    record.method = head.substr(0, space);
    // For "POST /a HTTP/1.1" the first space is at 4 and the second at 7, which gives the path
    // "/a".
    record.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    record.agent = header_value(head, "User-Agent");
    record.fields = parse_multipart_form(header_value(head, "Content-Type"), received.substr(head_end + 4));
    std::string body;
    bool silent;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Recorded before the answer goes out, so a client that has its reply will find its
        // request in requests(). Body and silence are copied under the same lock, which is not
        // held while sending.
        requests_.push_back(record);
        body = body_;
        silent = silent_;
    }
    if (silent) {
        // Incoming bytes are drained only to notice the client closing. Other connections wait
        // meanwhile, as one thread serves them all.
        while (!stopping_) {
            pollfd ready = {connection, POLLIN, 0};
            if (poll(&ready, 1, POLL_STEP_MS) == 1) {
                char bytes[256];
                if (recv(connection, bytes, sizeof(bytes), 0) <= 0) return;
            }
        }
        return;
    }
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < answer.size() && !stopping_) {
        // send may take only part of the answer, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test program.
        ssize_t count = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += size_t(count);
    }
}

} // namespace vesk::test
