#include "platform/windows/input_method.h"

#include <imm.h>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/wide.h"

namespace quellmark::platform::windows {

namespace {

using GetContextFn = HIMC WINAPI(HWND);
using ReleaseContextFn = BOOL WINAPI(HWND, HIMC);
using SetCompositionWindowFn = BOOL WINAPI(HIMC, LPCOMPOSITIONFORM);
using SetCandidateWindowFn = BOOL WINAPI(HIMC, LPCANDIDATEFORM);
using GetCompositionStringFn = LONG WINAPI(HIMC, DWORD, LPVOID, DWORD);
using AssociateContextExFn = BOOL WINAPI(HWND, HIMC, DWORD);

struct Imm {
  GetContextFn* get = resolve_function<GetContextFn>(L"imm32.dll", "ImmGetContext");
  ReleaseContextFn* release = resolve_function<ReleaseContextFn>(L"imm32.dll", "ImmReleaseContext");
  SetCompositionWindowFn* composition =
      resolve_function<SetCompositionWindowFn>(L"imm32.dll", "ImmSetCompositionWindow");
  SetCandidateWindowFn* candidate =
      resolve_function<SetCandidateWindowFn>(L"imm32.dll", "ImmSetCandidateWindow");
  GetCompositionStringFn* string =
      resolve_function<GetCompositionStringFn>(L"imm32.dll", "ImmGetCompositionStringW");
  AssociateContextExFn* associate =
      resolve_function<AssociateContextExFn>(L"imm32.dll", "ImmAssociateContextEx");
  bool usable() const { return get && release; }
};

const Imm& imm() {
  static const Imm functions;
  return functions;
}

// The window's input context for the length of a call.
class Context {
 public:
  explicit Context(HWND window) : window_(window) {
    if (imm().usable()) context_ = imm().get(window);
  }
  ~Context() {
    if (context_ != nullptr) imm().release(window_, context_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  HIMC get() const { return context_; }

 private:
  HWND window_;
  HIMC context_ = nullptr;
};

}  // namespace

void enable_input_method(HWND window, bool enabled) {
  if (!imm().associate) return;
  // The default context back, or none at all.
  imm().associate(window, nullptr, enabled ? IACE_DEFAULT : 0);
}

void place_input_method_windows(HWND window, const RECT& caret) {
  Context context(window);
  if (context.get() == nullptr) return;
  if (imm().composition) {
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = {caret.left, caret.top};
    imm().composition(context.get(), &form);
  }
  if (imm().candidate) {
    // Candidates open below the caret and keep clear of the line being typed.
    CANDIDATEFORM form{};
    form.dwIndex = 0;
    form.dwStyle = CFS_EXCLUDE;
    form.ptCurrentPos = {caret.left, caret.bottom};
    form.rcArea = caret;
    imm().candidate(context.get(), &form);
  }
}

std::optional<std::string> input_method_result(HWND window) {
  Context context(window);
  if (context.get() == nullptr || !imm().string) return std::nullopt;
  LONG bytes = imm().string(context.get(), GCS_RESULTSTR, nullptr, 0);
  if (bytes <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
  bytes = imm().string(context.get(), GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
  if (bytes <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(bytes) / sizeof(wchar_t));
  return to_utf8(text);
}

}  // namespace quellmark::platform::windows
