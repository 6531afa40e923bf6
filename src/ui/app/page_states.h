#pragma once

// Every page's state and messages, as the application state, its messages and the page updates
// hold them: one list, so a new page is added in one place.

#include "ui/pages/action_log/state.h"
#include "ui/pages/adaptive_engine/state.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/group_overview/state.h"
#include "ui/pages/home/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/priority_separation/state.h"
#include "ui/pages/process_list/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/pages/settings/state.h"
#include "ui/pages/timer_resolution/state.h"
