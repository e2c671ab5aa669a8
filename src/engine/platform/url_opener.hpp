#pragma once
// Opening a web address (the app's store page) with the platform's opener: the
// desktop's browser through SDL, or, headless, only a log line, so tests and tools
// see what would have opened without starting anything.
//
// Only http:// and https:// addresses are opened; anything else (a file, a program
// name, a custom scheme) is refused with a warning, so a changed settings file cannot
// make the game start something else.

#include <string>
#include <string_view>

namespace engine {

// True when the address was handed to the opener (or, headless, logged).
bool openUrl(std::string_view address);
// Headless (the default until the engine says otherwise) only logs the address.
void setUrlOpenerHeadless(bool headless);
// The last address handed over in this run (empty when none).
const std::string& lastOpenedUrl();
// Whether an address may be opened at all.
bool isWebAddress(std::string_view address);

} // namespace engine
