#include "platform/windows/job_freeze.h"

namespace quellmark::platform::windows {

namespace {

// JOBOBJECTINFOCLASS value and JOBOBJECT_FREEZE_INFORMATION, from the public documentation.
constexpr int kJobObjectFreezeInformation = 18;

struct JobFreezeInformation {
  ULONG flags;
  BOOLEAN freeze;
  BOOLEAN swap;
  UCHAR reserved[2];
  ULONG high_edge_filter;
  ULONG low_edge_filter;
};
static_assert(sizeof(JobFreezeInformation) == 16);

}  // namespace

bool set_job_freeze_native(HANDLE job, bool freeze) {
  JobFreezeInformation info{};
  info.flags = 1;  // the freeze operation; filter and swap stay off
  info.freeze = freeze ? TRUE : FALSE;
  return SetInformationJobObject(job, static_cast<JOBOBJECTINFOCLASS>(kJobObjectFreezeInformation),
                                 &info, sizeof info) != FALSE;
}

}  // namespace quellmark::platform::windows
