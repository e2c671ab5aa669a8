#pragma once
// The one way the engine reads JSON files: the text is size- and depth-checked
// before it is parsed, every failure of the JSON library (syntax, a value of the
// wrong type, an index out of range) becomes one line naming the file and the place,
// and numbers are read with their range checked, so no file can abort the game or
// run its stack out.
//
//   std::string error;
//   auto doc = readJsonFile(file, error);
//   if (!doc || !readJsonChecked(file.string(), error, [&] { load(*doc); })) {
//       log::warning(error);
//   }

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct JsonLimits {
    // Far above any shipped file (the largest level scene is a few megabytes).
    std::size_t maxBytes = std::size_t{64} << 20;
    // Arrays and objects inside each other. The loaders walk documents recursively:
    // this keeps a hostile file from exhausting the stack.
    int maxDepth = 96;
};

// Reads a whole file, refusing one larger than maxBytes. On failure `error` is
// "FILE: why".
std::optional<std::string> readTextFile(const std::filesystem::path& file, std::string& error,
                                        std::size_t maxBytes = JsonLimits{}.maxBytes);

// Parses text. On failure `error` is "FILE:LINE:COL: why" (the place of the fault)
// or "FILE: why" (too large).
std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string_view fileName,
                                            std::string& error, const JsonLimits& limits = {});

// readTextFile and parseJsonText in one.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file, std::string& error,
                                           const JsonLimits& limits = {});

// Checks that doc is an object starting {"format": format, "version": version}.
// Empty when it does, else what is wrong ("format: expected \"mazewing-scene\"").
std::string checkJsonHeader(const nlohmann::json& doc, std::string_view format, int version);

// "FILE: at /objects/3/position: type must be number, but is string", from an
// exception the JSON library threw while a loader read the document.
std::string jsonErrorText(std::string_view fileName, const nlohmann::json::exception& e);

// Runs a loader's reading of an already parsed document. An exception of the JSON
// library becomes `error` (see jsonErrorText) and false; anything else passes.
template <typename Body>
bool readJsonChecked(std::string_view fileName, std::string& error, Body&& body) {
    try {
        body();
        return true;
    } catch (const nlohmann::json::exception& e) {
        error = jsonErrorText(fileName, e);
        return false;
    }
}

// Range-checked numbers: nullopt when v is not a number, does not fit, or (for
// whole numbers) has a fraction. A float must be finite and within float range.
std::optional<std::int64_t> jsonInteger(const nlohmann::json& v, std::int64_t min,
                                        std::int64_t max);
std::optional<int> jsonInt(const nlohmann::json& v);
std::optional<float> jsonFloat(const nlohmann::json& v);
std::optional<double> jsonDouble(const nlohmann::json& v);

// The 1-based "LINE:COL" of a byte offset in text.
std::string textPlace(std::string_view text, std::size_t offset);

// A loader's own check that failed, with the finished message ("FILE: where: what").
// Loaders that walk a document deeply throw it from the check and catch it once
// where they report.
struct JsonFailure {
    std::string message;
};
[[noreturn]] void jsonFail(const std::string& where, const std::string& what);

// A value as it stands in the file, cut short for an error message.
std::string jsonDescribe(const nlohmann::json& j);

// Fails (jsonFail) at `where` on the first field of obj that is not among keys.
void jsonOnlyKeys(const nlohmann::json& obj, const std::string& where,
                  std::initializer_list<const char*> keys);

} // namespace engine
