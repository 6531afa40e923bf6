#pragma once

// Each blocking query of the interface runs as a job on a new "quellmark-ui-query" thread of its
// own, detached at once, with a 2 MiB stack reservation (the dashboard's samples excepted: its
// relay answers those, see dashboard.h). The returned task's one output is the job's value or a
// failure text: "oneshot canceled" when the job faulted, the system's text when its thread could
// not be created (the job then never runs, and its inputs are released at once).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "platform/thread.h"
#include "toolkit/task.h"

namespace quellmark {

inline constexpr std::string_view kUiQueryThreadName = "quellmark-ui-query";
// One size for every job: some run shell dialogs and COM, which expect Windows' default 2 MiB.
inline constexpr std::size_t kUiQueryStackReservation = 2097152;

// What a query's task yields.
template <class T>
using QueryOutcome = Result<T, std::string>;

// A job's value when it only signals completion.
struct JobDone {};

template <class F>
toolkit::Task spawn_ui_query(platform::ThreadStarter& threads, F job) {
  return toolkit::perform_on_thread(threads, std::string(kUiQueryThreadName),
                                    kUiQueryStackReservation, std::move(job));
}

// A job whose own work can fail: its failure text and the query's become one.
template <class T>
Result<T, std::string> merge_outcome(QueryOutcome<Result<T, std::string>> outcome) {
  if (!outcome) return Err<std::string>{std::move(outcome).error()};
  return std::move(outcome).value();
}

// A job that answers with an optional failure text.
inline std::optional<std::string> merge_outcome(
    QueryOutcome<std::optional<std::string>> outcome) {
  if (!outcome) return std::move(outcome).error();
  return std::move(outcome).value();
}

// A job that only signals completion: none when it completed.
inline std::optional<std::string> merge_outcome(QueryOutcome<JobDone> outcome) {
  if (!outcome) return std::move(outcome).error();
  return std::nullopt;
}

// The task of `job`, its outcome merged and mapped into a message by `to_message`.
template <class F, class M>
toolkit::Task spawn_mapped_query(platform::ThreadStarter& threads, F job, M to_message) {
  using Value = std::invoke_result_t<F&>;
  return spawn_ui_query(threads, std::move(job))
      .template map<QueryOutcome<Value>>(
          [to_message = std::move(to_message)](QueryOutcome<Value> outcome) {
            return to_message(merge_outcome(std::move(outcome)));
          });
}

}  // namespace quellmark
