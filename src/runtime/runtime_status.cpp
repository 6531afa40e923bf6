#include "runtime/runtime_status.h"

namespace quellmark {

RuntimeStatus initial_runtime_status() { return RuntimeStatus{}; }

}  // namespace quellmark
