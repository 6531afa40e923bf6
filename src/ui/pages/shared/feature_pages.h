#pragma once

// The feature pages the shell routes: App Suspension, Memory Trim, Timer Resolution, Background
// Efficiency, Win32PrioritySeparation, the CPU Limiter and the two CPU allocation pages.

#include "ui/pages/app_suspension/state.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority_separation/state.h"
#include "ui/pages/timer_resolution/state.h"
