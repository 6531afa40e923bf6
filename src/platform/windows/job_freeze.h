#pragma once

// The job freeze call, shared by the suspension seam and the watchdog's thaw.

#include <windows.h>

namespace quellmark::platform::windows {

// SetInformationJobObject(JobObjectFreezeInformation) with the freeze operation only; the last
// error tells why it failed.
bool set_job_freeze_native(HANDLE job, bool freeze);

}  // namespace quellmark::platform::windows
