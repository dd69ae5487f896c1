// A tiny HTTP server on 127.0.0.1 for the update check: it answers every request with one
// canned response, or, when told to stay silent, accepts and never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pictorix::testing {

// Start binds the listener and starts one thread running Serve. That thread handles one connection
// at a time and records each request under mutex_, so the test's thread can call Requests while it
// runs.
class LocalHttpServer {
 public:
  struct Silent {};

  explicit LocalHttpServer(std::string response) : response_(std::move(response)) { Start(); }
  explicit LocalHttpServer(Silent) : silent_(true) { Start(); }
  // Serve polls with a 20 ms timeout, so setting stop_ ends its loop within about that time. The
  // thread is joined before the listener is closed.
  ~LocalHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  std::string Url(const std::string& path = "/files/rastelin.dat") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // The requests received so far, each as sent.
  std::vector<std::string> Requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
  }

 private:
  void Start() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, so the system picks a free port, and getsockname reads
    // it back into address.
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // On failure no thread starts and port_ stays 0, which Url then names.
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  void Serve() {
    std::vector<int> held;  // connections of a silent server stay open until it stops
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) != 1) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char chunk[512];
      // Only the request head, up to the blank line, is read. A closed or failing connection stops
      // reading with whatever arrived.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      {
        std::lock_guard guard(mutex_);
        requests_.push_back(request);
      }
      if (silent_) {
        held.push_back(client);
        continue;
      }
      // MSG_NOSIGNAL turns a client that already hung up into a failed send rather than a SIGPIPE.
      send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
      close(client);
    }
    for (int client : held) close(client);
  }

  std::string response_;
  bool silent_ = false;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace pictorix::testing
