#include "features/priority_pass_steps.h"

namespace quellmark {

void skip_refused_process(FailureCountMap& failures, ActionLog& log, ActionLogFeature feature,
                          std::uint32_t pid, std::string_view name,
                          std::string_view executable_path, std::string_view text,
                          std::uint64_t& skipped) {
  mark_process_suppressed(failures, executable_path);
  record_action_for_pid(log, feature, pid, std::string(name), ActionResult::Skip, text);
  ++skipped;
}

}  // namespace quellmark
