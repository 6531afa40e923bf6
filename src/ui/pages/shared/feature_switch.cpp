#include "ui/pages/shared/feature_switch.h"

#include "settings/settings_compare.h"

namespace quellmark {

bool feature_switch_on(Page page, const Settings& profile) {
  // Read only: the accessor table hands out writable references.
  const bool* flag = feature_enabled_flag(const_cast<Settings&>(profile), page_id(page));
  return flag != nullptr && is_feature_page(page) && *flag;
}

}  // namespace quellmark
