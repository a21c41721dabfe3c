/*
 * Builds a URL-encoded form body and posts a body through a hand-written HTTP/1.1 exchange on an
 * IPv4 socket. The two functions share no state; a caller encodes the fields first and passes the
 * result on. Binding before connecting fixes the address the server sees. The request asks the
 * server to close the connection, so the reply is read until it ends, and the part after the
 * headers is returned whatever the status.
 */
#include "accounts/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace accounts_test {

std::string EncodeForm(const FormFields& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    for (const std::string* part : {&name, &value}) {
      for (unsigned char c : *part) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
          body += static_cast<char>(c);
        } else {
          body += '%';
          // The unsigned c keeps both indexes within 0 to 15: '@' is 0x40 and becomes %40, a space
          // %20.
          body += kHex[c >> 4];
          body += kHex[c & 15];
        }
      }
      if (part == &name) body += '=';
    }
  }
  return body;
}

std::string PostFrom(const std::string& sourceAddress, int port, const std::string& path, const std::string& body) {
  const std::string failed = "<no reply>";
  int connection = socket(AF_INET, SOCK_STREAM, 0);
  if (connection < 0) return failed;
  sockaddr_in source{}, target{};
  source.sin_family = target.sin_family = AF_INET;
  inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
  target.sin_port = htons(static_cast<uint16_t>(port));
  std::string reply;
  // The source port stays 0, so the system picks a free one.
  if (bind(connection, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
      connect(connection, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    send(connection, request.data(), request.size(), MSG_NOSIGNAL);
    char chunk[4096];
    pollfd ready{connection, POLLIN, 0};
    // The ten seconds limit each wait for data, not the whole exchange.
    while (poll(&ready, 1, 10000) > 0) {
      ssize_t got = recv(connection, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      reply.append(chunk, static_cast<size_t>(got));
    }
  }
  close(connection);
  size_t start = reply.find("\r\n\r\n");
  return start == std::string::npos ? failed : reply.substr(start + 4);
}

}  // namespace accounts_test
