// Strict JSON reading: one value per text, no member given twice, members of exact types.
//
// Errors name the member by its path from the top ("version_files.secondary[1].path"), so a
// person can find the fault in the file.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace trovela {

// Parses `text` as exactly one JSON value (white space around it allowed). Throws Error with
// the parser's description ("syntax error while parsing value - invalid literal; last read:
// 'x'", with line and column), or "duplicate member 'PATH'" when an object holds a member
// name twice.
nlohmann::json parse_strict_json(std::string_view text);

// "a string", "null", "the number -1", ...: how an unexpected value is named in errors.
std::string describe_json_value(const nlohmann::json& value);

// Reads the members of one record, checking their types exactly.
//
// For members that are optional with "absent" as their default, null means absent; for every
// other member null is a type error. Unknown members are ignored. A record may also be given
// in positional form, as an array of its members' values in a fixed order: construct it with
// that order, and an array value is read by position (missing trailing values count as
// absent; extra values are an error).
class JsonRecord {
public:
    // Throws Error unless `value` is an object (or, with `positional_order`, an array).
    // `path` names the record in errors; empty for the top-level value.
    explicit JsonRecord(const nlohmann::json& value, std::string path = {},
                        std::vector<std::string_view> positional_order = {});

    // The member's value, or nullptr when it is absent (null is returned as a null value).
    [[nodiscard]] const nlohmann::json* find(std::string_view key) const;
    // The path of member `key` for messages.
    [[nodiscard]] std::string member_path(std::string_view key) const;
    [[nodiscard]] const std::string& path() const { return m_path; }

    [[nodiscard]] std::string required_string(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> optional_string(std::string_view key) const;
    [[nodiscard]] std::string string_or(std::string_view key, std::string_view fallback) const;

    [[nodiscard]] bool required_bool(std::string_view key) const;
    [[nodiscard]] std::optional<bool> optional_bool(std::string_view key) const;
    [[nodiscard]] bool bool_or(std::string_view key, bool fallback) const;

    // Whole non-negative numbers up to `max`; fractional, negative or larger numbers fail.
    [[nodiscard]] std::uint64_t required_unsigned(
        std::string_view key, std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const;
    [[nodiscard]] std::optional<std::uint64_t> optional_unsigned(
        std::string_view key, std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const;

    // Any JSON number.
    [[nodiscard]] double required_number(std::string_view key) const;
    [[nodiscard]] std::optional<double> optional_number(std::string_view key) const;

    // A nested record (object, or array when `positional_order` is given).
    [[nodiscard]] JsonRecord required_record(
        std::string_view key, std::vector<std::string_view> positional_order = {}) const;
    [[nodiscard]] std::optional<JsonRecord> optional_record(
        std::string_view key, std::vector<std::string_view> positional_order = {}) const;

    // A member holding an array; its elements are named "PATH[i]" in errors.
    [[nodiscard]] const nlohmann::json& required_array(std::string_view key) const;
    [[nodiscard]] const nlohmann::json* optional_array(std::string_view key) const;

private:
    // The member's value, throwing "missing member" when absent.
    [[nodiscard]] const nlohmann::json& required(std::string_view key) const;
    // The member's value, or nullptr when absent or null.
    [[nodiscard]] const nlohmann::json* present(std::string_view key) const;

    const nlohmann::json* m_value;
    std::string m_path;
    std::vector<std::string_view> m_positional_order;
};

// Reads `value` as an unsigned integer up to `max`; `path` names it in errors.
std::uint64_t json_unsigned(const nlohmann::json& value, std::string_view path,
                            std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
// Reads `value` as a string; `path` names it in errors.
std::string json_string(const nlohmann::json& value, std::string_view path);

// "PATH[INDEX]", the name of an array element in errors.
std::string json_element_path(std::string_view array_path, size_t index);

}  // namespace trovela
