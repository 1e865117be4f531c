#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the update-check tests, run by the test itself on a
// thread of its own. Each request gets the reply the test's handler chooses: an answer (any
// status, any body, optionally chunked), a stall (the request is read and never answered), or a
// trickle (a chunked answer that never ends, fast enough that no low-speed rule drops it). Only
// the C library and POSIX sockets, so the host-level tests can use it too.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    enum class Behaviour { answer, stall, trickle };

    // Every field has a default, so a reply names only what it changes.
    struct Reply
    {
        Behaviour behaviour = Behaviour::answer;
        int status = 200;
        std::string body {};
        std::string headers {};   // extra header lines, each ending in "\r\n"
        bool chunked = false;  // no Content-Length: the body goes in chunks
    };

    using Handler = std::function<Reply (const std::string& method, const std::string& target)>;

    explicit LoopbackHttpServer (Handler handlerToUse) : handler (std::move (handlerToUse))
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
            throw std::runtime_error ("cannot open the test server's sockets");

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof (address);

        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener, 64) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            throw std::runtime_error ("cannot listen on 127.0.0.1");

        boundPort = ntohs (address.sin_port);
        thread = std::thread ([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        const char stop = 1;
        (void) ::write (wakePipe[1], &stop, 1);
        thread.join();

        for (const auto& held : heldConnections)
            ::close (held.fd);
        ::close (listener);
        ::close (wakePipe[0]);
        ::close (wakePipe[1]);
    }

    int port() const { return boundPort; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string (boundPort); }

    // Request lines received so far ("GET /api/meridane/version.json").
    std::vector<std::string> requests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestLines;
    }

    size_t requestCount() const { return requests().size(); }

    // Connections accepted so far, whether or not a request came over them (a TLS handshake, say,
    // which this server does not speak).
    size_t connectionCount() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return connections;
    }

    // Waits until at least n requests have arrived (false after the time given).
    bool waitForRequests (size_t n, int timeoutMs) const
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return requestLines.size() >= n; });
    }

    // Waits until no connection has come in for the given time: a client that has exited has
    // nothing left in flight after that.
    void waitUntilQuiet (int quietMs) const
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            const auto quietSince = lastConnection + std::chrono::milliseconds (quietMs);
            if (std::chrono::steady_clock::now() >= quietSince)
                return;
            changed.wait_until (lock, quietSince);
        }
    }

    // Stalled and trickling connections so far, and how many of them the client has closed.
    size_t heldCount() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return heldTotal;
    }

    bool waitForHeldClosedByClient (size_t n, int timeoutMs) const
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return heldClosedByClient >= n; });
    }

private:
    struct Held
    {
        int fd;
        bool trickle;
    };

    static bool sendAll (int fd, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    }

    static std::string statusLine (int status)
    {
        const char* reason = status == 200 ? "OK" : status == 302 ? "Found" : status == 404 ? "Not Found"
                           : status == 500 ? "Internal Server Error" : "Status";
        return "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\n";
    }

    static std::string chunk (const std::string& data)
    {
        char size[32];
        std::snprintf (size, sizeof (size), "%zx\r\n", data.size());
        return size + data + "\r\n";
    }

    // Reads the request head; empty when the client sent none in time or closed.
    static std::string readRequestHead (int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 65536)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 5000) <= 0)
                return {};
            const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
            if (n <= 0)
                return {};
            head.append (buffer, (size_t) n);
        }
        return head;
    }

    void handleConnection (int fd)
    {
        // A client that stops reading must not hold the server up for long.
        timeval sendTimeout { 5, 0 };
        ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof (sendTimeout));

        const auto head = readRequestHead (fd);
        const auto lineEnd = head.find ("\r\n");
        if (head.empty() || lineEnd == std::string::npos)
        {
            ::close (fd);
            return;
        }

        const auto line = head.substr (0, lineEnd);
        const auto firstSpace = line.find (' ');
        const auto secondSpace = line.find (' ', firstSpace + 1);
        const auto method = line.substr (0, firstSpace);
        const auto target = firstSpace == std::string::npos ? std::string() : line.substr (firstSpace + 1, secondSpace - firstSpace - 1);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            requestLines.push_back (method + " " + target);
        }
        changed.notify_all();

        const auto reply = handler (method, target);

        if (reply.behaviour != Behaviour::answer)
        {
            if (reply.behaviour == Behaviour::trickle)
                sendAll (fd, statusLine (200) + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");

            const std::lock_guard<std::mutex> lock (mutex);
            heldConnections.push_back ({ fd, reply.behaviour == Behaviour::trickle });
            ++heldTotal;
            return;
        }

        std::string response = statusLine (reply.status) + "Content-Type: application/json\r\nConnection: close\r\n" + reply.headers;
        if (reply.chunked)
        {
            response += "Transfer-Encoding: chunked\r\n\r\n";
            for (size_t at = 0; at < reply.body.size(); at += 16384)
                response += chunk (reply.body.substr (at, 16384));
            response += "0\r\n\r\n";
        }
        else
        {
            response += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n\r\n" + reply.body;
        }

        sendAll (fd, response);
        ::shutdown (fd, SHUT_WR);
        ::close (fd);
    }

    void noteHeldClosed (size_t index)
    {
        ::close (heldConnections[index].fd);
        heldConnections.erase (heldConnections.begin() + (long) index);
        ++heldClosedByClient;
    }

    void serve()
    {
        auto lastTrickle = std::chrono::steady_clock::now();

        for (;;)
        {
            std::vector<pollfd> fds { { wakePipe[0], POLLIN, 0 }, { listener, POLLIN, 0 } };
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (const auto& held : heldConnections)
                    fds.push_back ({ held.fd, POLLIN, 0 });
            }

            ::poll (fds.data(), fds.size(), 50);

            if (fds[0].revents != 0)
                return;

            if ((fds[1].revents & POLLIN) != 0)
            {
                const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                {
                    {
                        const std::lock_guard<std::mutex> lock (mutex);
                        lastConnection = std::chrono::steady_clock::now();
                        ++connections;
                    }
                    handleConnection (fd);
                }
            }

            bool closedAny = false;
            {
                const std::lock_guard<std::mutex> lock (mutex);

                // A held connection that turns readable has been closed by the client (or sent
                // something, which is drained and ignored).
                for (size_t i = fds.size(); i-- > 2;)
                {
                    if (fds[i].revents == 0)
                        continue;

                    char buffer[512];
                    const auto n = ::recv (fds[i].fd, buffer, sizeof (buffer), MSG_DONTWAIT);
                    if (n <= 0)
                    {
                        const auto index = (size_t) (std::find_if (heldConnections.begin(), heldConnections.end(),
                                                                   [&] (const Held& h) { return h.fd == fds[i].fd; })
                                                     - heldConnections.begin());
                        noteHeldClosed (index);
                        closedAny = true;
                    }
                }

                // About 320 bytes per second to each trickling client: far above any stall limit,
                // far below a size limit for minutes.
                const auto now = std::chrono::steady_clock::now();
                if (now - lastTrickle >= std::chrono::milliseconds (100))
                {
                    lastTrickle = now;
                    for (size_t i = heldConnections.size(); i-- > 0;)
                    {
                        if (heldConnections[i].trickle
                            && ::send (heldConnections[i].fd, chunk (std::string (32, ' ')).data(), 38, MSG_NOSIGNAL | MSG_DONTWAIT) < 0
                            && errno != EAGAIN)
                        {
                            noteHeldClosed (i);
                            closedAny = true;
                        }
                    }
                }
            }

            if (closedAny)
                changed.notify_all();
        }
    }

    Handler handler;
    int listener = -1;
    int wakePipe[2] { -1, -1 };
    int boundPort = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> requestLines;
    std::vector<Held> heldConnections;
    size_t heldTotal = 0, heldClosedByClient = 0, connections = 0;
    std::chrono::steady_clock::time_point lastConnection = std::chrono::steady_clock::now();

    std::thread thread;
};
