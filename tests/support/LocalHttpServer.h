// A small HTTP server on 127.0.0.1 for tests of the downloads: fixed answers
// per path, started by the test and stopped with it.  It never reaches past
// the loopback address.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LocalHttpServer {
public:
    struct Answer {
        Answer() = default;
        Answer(int status_, std::string body_, std::string location_ = std::string())
            : status(status_), body(std::move(body_)), location(std::move(location_)) {}
        // Accepts the request and never answers.
        static Answer Silent()
        {
            Answer answer;
            answer.silent = true;
            return answer;
        }
        // Sends the head and the first `after` bytes of the body, then nothing.
        static Answer Stalling(std::string body_, std::size_t after)
        {
            Answer answer(200, std::move(body_));
            answer.stallAfter = after;
            return answer;
        }

        int status = 200;
        std::string body;
        std::string location;    // a Location header (for redirects)
        bool silent = false;     // accept the request and never answer
        std::size_t stallAfter = std::string::npos;  // send this much of the body, then nothing more
    };

    LocalHttpServer();   // listens on a free port and serves at once
    ~LocalHttpServer();  // stops serving and closes every connection

    void Set(const std::string& path, const Answer& answer);
    std::string Url(const std::string& path) const;
    int Port() const { return m_port; }
    // How many requests reached the path.
    int Requests(const std::string& path) const;

    // A loopback port that nothing listens on (bound, then released).
    static int UnusedPort();

private:
    void AcceptLoop();
    void Serve(int connection);
    bool Stopping() const { return m_stop.load(); }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, int> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptThread;
};
