#pragma once
// `mazewing analytics ...`: the analytics events and the records they make, from
// analytics.db in the data folder.
//   analytics list [--name EVENT]   one JSON object per line, oldest first
//   analytics records               per level: attempts, wins, losses, best time left

#include <iosfwd>
#include <string>
#include <vector>

// args are the words after "analytics". Returns the exit code: 0, 1 when the file
// cannot be read, 2 for bad usage.
int runAnalyticsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
