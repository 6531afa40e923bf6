#pragma once

// The power plan records moved beside the decision that makes them; this keeps older includes
// working.

#include "power/power_plan_records.h"
