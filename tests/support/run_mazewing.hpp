#pragma once
// Runs the mazewing command as a player or a script would, for tests.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace testsupport {

struct Outcome {
    int code = -1;
    std::string out; // standard output
    std::string all; // standard output, then standard error
};

// `mazewing <args>`; standard error goes through `errFile`.
inline Outcome runMazewing(const std::string& args, const std::filesystem::path& errFile) {
    const std::string cmd = std::string(MAZEWING_BINARY) + " " + args + " 2>" + errFile.string();
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        return r;
    }
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) {
        r.out += buf.data();
    }
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    std::ostringstream ss;
    ss << in.rdbuf();
    r.all = r.out + ss.str();
    return r;
}

} // namespace testsupport
