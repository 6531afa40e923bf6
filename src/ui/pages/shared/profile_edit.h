#pragma once

// The shape most feature pages' updates share: Browse asks the shell for an executable, and every
// other message is one edit of the edited profile (so a pick never makes the battery profile).

#include <variant>

#include "settings/settings_store.h"
#include "ui/page_outcome.h"

namespace quellmark::pages {

template <class Message, class Edit>
PageOutcome pick_or_edit_profile(SettingsStore& store, const Message& message, Page page,
                                 Edit edit) {
  if (std::holds_alternative<typename Message::PickExecutable>(message.value))
    return PageOutcome::ask(shell_request::PickExecutable{page});
  store.edit_profile([&](Settings& edited) { edit(edited); });
  return PageOutcome::none();
}

}  // namespace quellmark::pages
