#include "platform/windows/system_metrics.h"

// The interface table's types need the IP definitions before iphlpapi.h.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <psapi.h>

#include "platform/windows/dynamic_function.h"

namespace quellmark::platform::windows {

namespace {

using GetPerformanceInfoFn = BOOL WINAPI(PPERFORMANCE_INFORMATION, DWORD);
using GetIfTable2Fn = DWORD WINAPI(PMIB_IF_TABLE2*);
using FreeMibTableFn = VOID WINAPI(PVOID);
using GetIfEntry2Fn = DWORD WINAPI(PMIB_IF_ROW2);

NetworkInterfaceRow row_of(const MIB_IF_ROW2& row) {
  return NetworkInterfaceRow{row.InterfaceLuid.Value,
                             row.Type == IF_TYPE_SOFTWARE_LOOPBACK,
                             row.OperStatus == IfOperStatusUp,
                             row.MediaConnectState == MediaConnectStateConnected,
                             row.InOctets,
                             row.OutOctets};
}

}  // namespace

std::optional<MemoryStatus> WindowsMemoryInformation::memory_status() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return MemoryStatus{status.dwMemoryLoad, status.ullTotalPhys, status.ullAvailPhys};
}

std::optional<PerformanceInformation> WindowsMemoryInformation::performance_information() {
  static GetPerformanceInfoFn* const fn =
      resolve_function<GetPerformanceInfoFn>(L"kernel32.dll", "K32GetPerformanceInfo");
  if (!fn) return std::nullopt;
  PERFORMANCE_INFORMATION info{};
  info.cb = sizeof info;
  if (!fn(&info, sizeof info)) return std::nullopt;
  return PerformanceInformation{info.SystemCache, info.PageSize};
}

std::optional<std::vector<NetworkInterfaceRow>> WindowsNetworkInterfaces::interface_table() {
  static GetIfTable2Fn* const get_table =
      resolve_function<GetIfTable2Fn>(L"iphlpapi.dll", "GetIfTable2");
  static FreeMibTableFn* const free_table =
      resolve_function<FreeMibTableFn>(L"iphlpapi.dll", "FreeMibTable");
  if (!get_table || !free_table) return std::nullopt;
  PMIB_IF_TABLE2 table = nullptr;
  if (get_table(&table) != NO_ERROR || !table) return std::nullopt;
  std::vector<NetworkInterfaceRow> rows;
  rows.reserve(table->NumEntries);
  for (ULONG i = 0; i < table->NumEntries; ++i) rows.push_back(row_of(table->Table[i]));
  free_table(table);
  return rows;
}

std::optional<NetworkInterfaceRow> WindowsNetworkInterfaces::interface_entry(std::uint64_t luid) {
  static GetIfEntry2Fn* const get_entry =
      resolve_function<GetIfEntry2Fn>(L"iphlpapi.dll", "GetIfEntry2");
  if (!get_entry) return std::nullopt;
  MIB_IF_ROW2 row{};
  row.InterfaceLuid.Value = luid;
  if (get_entry(&row) != NO_ERROR) return std::nullopt;
  return row_of(row);
}

}  // namespace quellmark::platform::windows
