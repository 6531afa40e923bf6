#pragma once

// The feature pages the shell routes: App Suspension, Memory Trim, Timer Resolution, Background
// Efficiency, Win32PrioritySeparation, the CPU Limiter and the two CPU allocation pages.

#include "ui/page_slots/app_suspension.h"
#include "ui/page_slots/background_efficiency.h"
#include "ui/page_slots/cpu_allocation.h"
#include "ui/page_slots/cpu_limiter.h"
#include "ui/page_slots/memory_trim.h"
#include "ui/page_slots/priority_separation.h"
#include "ui/page_slots/timer_resolution.h"
