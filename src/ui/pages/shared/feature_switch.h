#pragma once

// Whether a page's feature is switched on, as the sidebar's counts and the group pages' cards
// show it.

#include "settings/settings.h"
#include "ui/page.h"

namespace quellmark {

// The page's own switch in `profile`; false for a page without one.
bool feature_switch_on(Page page, const Settings& profile);

}  // namespace quellmark
