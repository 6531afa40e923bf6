#include "platform/windows/https_client.h"

#include <windows.h>
#include <winhttp.h>

#include <utility>

#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(InternetHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~InternetHandle() { reset(); }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  void reset() {
    if (handle_ != nullptr) WinHttpCloseHandle(std::exchange(handle_, nullptr));
  }
  HINTERNET handle_ = nullptr;
};

Failure last_failure(const char* step) {
  return Failure{std::string(step) + " failed: " + last_windows_error().message};
}

// Members are closed in reverse order: the request, then the connection, then the session.
class WinHttpResponse final : public HttpsResponse {
 public:
  WinHttpResponse(InternetHandle session, InternetHandle connection, InternetHandle request)
      : session_(std::move(session)),
        connection_(std::move(connection)),
        request_(std::move(request)) {}

  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    DWORD read = 0;
    if (!WinHttpReadData(request_.get(), buffer, static_cast<DWORD>(capacity), &read)) {
      return err(last_failure("WinHttpReadData"));
    }
    return static_cast<std::size_t>(read);
  }

 private:
  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_;
};

}  // namespace

Result<std::unique_ptr<HttpsResponse>> WinHttpClient::get(const HttpsRequest& request) {
  const std::wstring agent = to_wide(request.user_agent);
  const std::wstring host = to_wide(request.host);
  const std::wstring path = to_wide(request.path);
  InternetHandle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return err(last_failure("WinHttpOpen"));
  const int timeout = static_cast<int>(request.timeout.count());
  WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout);
  InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), request.port, 0));
  if (!connection) return err(last_failure("WinHttpConnect"));
  InternetHandle handle(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           WINHTTP_FLAG_SECURE));
  if (!handle) return err(last_failure("WinHttpOpenRequest"));
  if (!WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0)) {
    return err(last_failure("WinHttpSendRequest"));
  }
  if (!WinHttpReceiveResponse(handle.get(), nullptr)) {
    return err(last_failure("WinHttpReceiveResponse"));
  }
  return std::unique_ptr<HttpsResponse>(std::make_unique<WinHttpResponse>(
      std::move(session), std::move(connection), std::move(handle)));
}

}  // namespace quellmark::platform::windows
