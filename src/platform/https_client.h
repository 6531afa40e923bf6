#pragma once

// Secure GET requests. The program makes exactly one kind: the update check's feed request.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace quellmark::platform {

struct HttpsRequest {
  std::string host;
  std::uint16_t port = 443;
  std::string path;
  std::string user_agent;
  // Each of name resolution, connection, sending and receiving.
  std::chrono::milliseconds timeout{5000};
};

// A response whose status and headers have arrived; its body is read in pieces.
class HttpsResponse {
 public:
  virtual ~HttpsResponse() = default;
  // Reads up to `capacity` bytes of the body; 0 at its end.
  virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  // Opens the connection, sends the request without extra headers or body and waits for the
  // response's headers. Blocks the calling thread up to the time-outs.
  virtual Result<std::unique_ptr<HttpsResponse>> get(const HttpsRequest& request) = 0;
};

}  // namespace quellmark::platform
