/*
 * Serves canned HTTP answers on a loopback port, with one thread accepting and one further thread
 * for each connection. A connection thread reads the request head, counts the path, copies the
 * answer registered for it and sends that, possibly holding the connection open afterwards. The
 * answers and counters are shared with the test's thread under one mutex. Waiting is done in short
 * polls, so that the stop flag set by the destructor ends the loops and the threads can be joined.
 */
#include "LocalHttpServer.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Upper limit in milliseconds on one poll, and so on how long a waiting loop takes to look at the
// stop flag again.
constexpr int kPollMs = 20;

int BindLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back; on failure the
    // caller's port stays unchanged.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer()
{
    m_listen = BindLoopback(m_port);
    if (m_listen >= 0 && listen(m_listen, 16) == 0)
        m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    m_stop = true;
    // The accept thread is joined first because it appends to m_connections; only after that can
    // the list be walked without a race. The listening socket is closed last, when no thread polls
    // it any more.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (std::thread& connection : m_connections)
        connection.join();
    if (m_listen >= 0)
        close(m_listen);
}

void LocalHttpServer::Set(const std::string& path, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[path] = answer;
}

std::string LocalHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int LocalHttpServer::Requests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A lookup with find keeps a path that was never requested out of the map.
    const auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
}

int LocalHttpServer::UnusedPort()
{
    int port = 0;
    const int fd = BindLoopback(port);
    if (fd >= 0)
        close(fd);
    return port;
}

void LocalHttpServer::AcceptLoop()
{
    while (!Stopping()) {
        pollfd wait{m_listen, POLLIN, 0};
        if (poll(&wait, 1, kPollMs) <= 0)
            continue;
        const int connection = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        m_connections.emplace_back([this, connection] { Serve(connection); });
    }
}

void LocalHttpServer::Serve(int connection)
{
    // The request head, up to its blank line (bounded).
    std::string request;
    while (!Stopping() && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd wait{connection, POLLIN, 0};
        if (poll(&wait, 1, kPollMs) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    const std::size_t pathStart = request.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4,
    // "/a". A request without two spaces yields an empty path, which is counted like any other.
    const std::size_t pathEnd = pathStart == std::string::npos ? pathStart : request.find(' ', pathStart + 1);
    const std::string path =
        pathEnd == std::string::npos ? std::string() : request.substr(pathStart + 1, pathEnd - pathStart - 1);

    Answer answer;
    {
        // The answer is copied under the lock and sent after its release, so a slow or stalled
        // client does not block Set or Requests.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_requests[path];
        const auto it = m_answers.find(path);
        if (it != m_answers.end())
            answer = it->second;
        else
            answer = Answer(404, "<html><body>not found</body></html>");
    }
    bool hold = answer.silent;
    if (!answer.silent) {
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n" +
                           "Content-Length: " + std::to_string(answer.body.size()) + "\r\n" +
                           "Connection: close\r\n";
        if (!answer.location.empty())
            head += "Location: " + answer.location + "\r\n";
        head += "\r\n";
        // With a 10-byte body and stallAfter 4, 4 bytes go out and hold becomes true; the default
        // npos sends all 10 and leaves it false.
        const std::size_t bodyBytes = std::min(answer.stallAfter, answer.body.size());
        hold = bodyBytes < answer.body.size();
        if (SendAll(connection, head.data(), head.size()))
            SendAll(connection, answer.body.data(), bodyBytes);
    }
    // A silent or stalled answer keeps the connection open until the client
    // gives up or the server stops.
    while (hold && !Stopping()) {
        pollfd wait{connection, POLLIN, 0};
        if (poll(&wait, 1, kPollMs) > 0) {
            char chunk[256];
            // Bytes that still arrive are discarded; 0 or an error means the client is gone.
            if (recv(connection, chunk, sizeof chunk, 0) <= 0)
                break;
        }
    }
    shutdown(connection, SHUT_RDWR);
    close(connection);
}
