#include "platform/files.h"

namespace quellmark::platform {

std::string atomic_temporary_name(std::string_view file_name, unsigned long long random_source) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out = ".";
  out += file_name;
  out += '.';
  for (int i = 0; i < 6; ++i) {
    out += kAlphabet[random_source % 62];
    random_source /= 62;
  }
  return out;
}

}  // namespace quellmark::platform
