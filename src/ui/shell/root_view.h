#pragma once

// The window's view: the main content, with on top the exit prompt, the "Exiting..." notice or
// the status dialog, or, while the process list's row menu is open, a layer that closes it.

#include <string>

#include "toolkit/widget.h"
#include "ui/app/app_message.h"
#include "ui/page.h"

namespace quellmark {

// What decides the layer over the content.
struct RootViewModel {
  bool exit_pending = false;
  bool exiting = false;
  std::string status;
  // The status dialog's title: "Error" unless the status is a notice with a title of its own.
  std::string status_title_key = "common.error";
  bool unsaved_changes = false;
  bool row_menu_open = false;  // on the process list, with a process selected
};

inline constexpr const char* kExitPromptCardId = "exit_prompt.card";

// The id of the container around each dialog button: "exit_prompt.button." and its label key.
std::string exit_prompt_button_id(std::string_view label_key);

// The main content until the frame and the pages come: the page's label.
toolkit::Element page_stand_in(Page page);

toolkit::Element compose_root_view(toolkit::Element main_content, const RootViewModel& model);

}  // namespace quellmark
