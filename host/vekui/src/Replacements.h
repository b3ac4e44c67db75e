// Layout replacements set through the headless test controls.
#pragma once

#include <optional>
#include <string>

namespace vekui::detail {

std::optional<std::string> FindLayoutReplacement(const std::string& archiveName);
void ClearLayoutReplacements();

}  // namespace vekui::detail
