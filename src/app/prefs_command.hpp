#pragma once
// `mazewing prefs ...`: look at and change the stored settings from the shell.

#include <string>
#include <vector>

// args are the words after "prefs". Uses the installed settings store and commits it
// before returning. Returns the process exit code: 0, or 2 for bad usage.
int runPrefsCommand(const std::vector<std::string>& args);
