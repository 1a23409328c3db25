/*
 * Runs a small web server on the loopback address inside the test process, so that tests choose
 * the answers and see what a client sent. The constructor binds the socket and starts one thread,
 * which accepts a connection, reads and records the request, asks the rule for a reply and sends
 * it before taking the next connection. Tests look at the records from their own thread, through a
 * copy made under the mutex or an atomic counter. The destructor joins the thread first and closes
 * the sockets after.
 */
#pragma once

#include "update/UpdateServer.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace editortest
{
/** A plain HTTP/1.1 server on 127.0.0.1 that answers by a rule and records every request.
    One connection at a time, each closed after its answer; a held request is never answered. */
class LocalHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string location; // sent as a Location header when not empty
        bool hold = false;    // accept the request and never answer it
    };

    struct Request
    {
        std::string head;      // request line and headers, up to the blank line
        std::string bodyBytes; // anything the client sent after the blank line
        std::string requestLine() const { return head.substr (0, head.find ("\r\n")); }
        // The text between the first two spaces: "GET /hop/1 HTTP/1.1" gives "/hop/1".
        std::string target() const
        {
            const auto line = requestLine();
            const auto start = line.find (' ') + 1;
            return line.substr (start, line.find (' ', start) - start);
        }
    };

    using Rule = std::function<Reply (const std::string& target)>;

    explicit LocalHttpServer (Rule replyRule) : rule (std::move (replyRule))
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, so servers do not compete for a fixed one;
        // getsockname reads the choice back for baseAddress().
        address.sin_port = 0;
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 8);
        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        portNumber = ntohs (address.sin_port);
        thread = std::thread ([this] { run(); });
    }

    ~LocalHttpServer()
    {
        // The thread uses the listener and the held sockets without a lock, so it has to be joined
        // before they are closed.
        stop.store (true);
        thread.join();
        for (int fd : held)
            ::close (fd);
        ::close (listener);
    }

    juce::String baseAddress() const { return "http://127.0.0.1:" + juce::String (portNumber); }

    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return received;
    }

    size_t requestCount() const { return requests().size(); }

    /** Connections accepted, whether or not a whole request came over them. */
    size_t connectionCount() const { return connections.load(); }

private:
    void run()
    {
        while (!stop.load())
        {
            // The short poll brings the loop back to the stop flag about every 20 ms; a plain
            // accept would block until a client came and keep the destructor waiting in join().
            if (!waitReadable (listener, 20))
                continue;
            const int fd = ::accept (listener, nullptr, nullptr);
            if (fd >= 0)
            {
                ++connections;
                serve (fd);
            }
        }
    }

    static bool waitReadable (int fd, int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll (&p, 1, timeoutMs) > 0;
    }

    void serve (int fd)
    {
        std::string data;
        char chunk[4096];
        // Headers first; then a moment more, to catch a body the client should not send.
        for (int waited = 0; data.find ("\r\n\r\n") == std::string::npos && waited < 3000 && !stop.load(); waited += 20)
        {
            // Each pass adds 20 to the count, so a client that sends nothing is dropped after 150
            // passes, about three seconds.
            if (!waitReadable (fd, 20))
                continue;
            const auto n = ::recv (fd, chunk, sizeof (chunk), 0);
            if (n <= 0)
                break;
            data.append (chunk, (size_t) n);
        }
        const auto end = data.find ("\r\n\r\n");
        // Such a connection counts in connectionCount() but leaves no request behind.
        if (end == std::string::npos)
        {
            ::close (fd);
            return;
        }
        while (waitReadable (fd, 30))
        {
            const auto n = ::recv (fd, chunk, sizeof (chunk), 0);
            if (n <= 0)
                break;
            data.append (chunk, (size_t) n);
        }

        Request request{data.substr (0, end), data.substr (end + 4)};
        {
            // Recorded before the rule is asked, so held requests are listed too; the lock ends
            // with this block and is not held while the rule runs.
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (request);
        }

        const auto reply = rule (request.target());
        if (reply.hold)
        {
            // Stays open, since closing it would tell the client that no answer is coming; the
            // destructor closes it.
            held.push_back (fd);
            return;
        }

        std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " Answer\r\n";
        if (!reply.location.empty())
            response += "Location: " + reply.location + "\r\n";
        // A 204 has no body, so both the length and any text the rule gave are left out.
        if (reply.status != 204)
            response += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";
        response += "Connection: close\r\n\r\n" + (reply.status != 204 ? reply.body : std::string());
        ::send (fd, response.data(), response.size(), MSG_NOSIGNAL);
        ::shutdown (fd, SHUT_WR);
        ::close (fd);
    }

    Rule rule;
    int listener = -1;
    int portNumber = 0;
    std::atomic<bool> stop{false};
    std::atomic<size_t> connections{0};
    std::vector<int> held;
    mutable std::mutex lock;
    std::vector<Request> received;
    std::thread thread;
};

} // namespace editortest
