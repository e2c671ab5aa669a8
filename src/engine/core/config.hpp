#pragma once
// The game's settings file: assets/settings.json as shipped, overlaid key by key by
// settings.json in the data folder when the player (or a tester) puts one there.
// A file that is not valid JSON, or whose top level is not an object, is logged
// with its line and column and ignored.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Config {
public:
    // The settings of this run, read at first use.
    static const Config& get();
    // Reads the files again (after --data-dir, or when a tool changed them).
    static void reload();

    // The shipped file overlaid by the other; either may be missing (only a missing
    // shipped file is worth a warning).
    static Config fromFiles(const std::filesystem::path& shipped,
                            const std::filesystem::path& overlay);

    Config();

    // A top-level value of the given type; nullopt when missing or of another type.
    std::optional<std::string> string(std::string_view key) const;
    // An array whose every element is a text.
    std::optional<std::vector<std::string>> strings(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

private:
    struct Values;
    std::shared_ptr<const Values> values_;
};

} // namespace engine
