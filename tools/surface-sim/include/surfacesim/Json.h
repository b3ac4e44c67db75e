// JSON text the simulator writes (the wire report, the page's pictures).
#ifndef SURFACESIM_JSON_H
#define SURFACESIM_JSON_H

#include <string>

namespace surfacesim {

// `text` as a JSON string, quotes included: '"' and '\' escaped, control characters as \u00XX,
// UTF-8 passed through.
std::string JsonString(const std::string& text);

} // namespace surfacesim

#endif
