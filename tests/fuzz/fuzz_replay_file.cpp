// Replay files: any bytes give a replay or a reason, and so does any body under a
// good header and checksum (which random bytes would almost never pass).

#include "engine/core/md5.hpp"
#include "engine/replay.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(const std::vector<std::uint8_t>& bytes) {
    std::string reason;
    const auto replay = engine::decodeReplay(bytes, reason);
    if (!replay && reason.empty()) {
        std::abort();
    }
    if (replay && engine::encodeReplay(*replay) != bytes) {
        std::abort(); // what reads cleanly writes back the same
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> raw(data, data + size);
    check(raw);
    // The same bytes as the body of a file with a good header and checksum.
    std::vector<std::uint8_t> file = {'M', 'Z', 'R', 'E', 'P', 'L', 'A', 'Y', 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        file.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> (8 * i)));
    }
    file.insert(file.end(), raw.begin(), raw.end());
    const std::string sum =
        engine::md5Hex(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    file.insert(file.end(), sum.begin(), sum.end());
    check(file);
    return 0;
}
