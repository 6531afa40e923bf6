#pragma once

#include "platform/https_client.h"

namespace quellmark::platform::windows {

// WinHTTP, synchronous, with the system's automatic proxy.
class WinHttpClient final : public HttpsClient {
 public:
  Result<std::unique_ptr<HttpsResponse>> get(const HttpsRequest& request) override;
};

}  // namespace quellmark::platform::windows
