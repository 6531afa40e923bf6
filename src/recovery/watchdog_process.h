#pragma once

// The process id of the running crash-recovery watchdog child, so that nothing the program
// applies to other processes can reach it: 0 while no watchdog client state is installed.

#include <atomic>
#include <cstdint>

namespace quellmark {

std::atomic<std::uint32_t>& watchdog_process_id();

}  // namespace quellmark
