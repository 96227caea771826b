// Fuzz target for the record's reader: any bytes read back never crash it,
// and a record it reads whole (no damage found) says the same when written
// again and read once more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "install/install_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InstallRecord first = parseRecord(std::string(reinterpret_cast<const char*>(data), size));
  if (first.damage || !first.summed) return 0;
  std::vector<std::string_view> files(first.files.begin(), first.files.end());
  std::vector<std::string_view> shortcuts(first.shortcuts.begin(), first.shortcuts.end());
  const InstallRecord again = parseRecord(recordText(files, shortcuts, &first.sums, &first.changing));
  if (again.damage || again.files != first.files || again.shortcuts != first.shortcuts) std::abort();
  for (const auto& [file, sum] : first.sums) {
    // A sum of a file the record does not list is not written again.
    const auto it = again.sums.find(file);
    if (it != again.sums.end() && (it->second.size != sum.size || it->second.sha1 != sum.sha1)) std::abort();
  }
  return 0;
}
