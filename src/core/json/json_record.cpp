// core/json: reading JSON strictly and writing it.
//
// Reading the members of a JSON record with exact types.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "core/json/strict_json.hpp"

namespace trovela {

namespace {

using json = nlohmann::json;

// Never returns, which is why json_unsigned can end with a call to it instead of a return. The
// message names the expected kind and what was found, e.g. "member 'a.b' must be a string, found
// the number 3".
[[noreturn]] void type_error(std::string_view path, std::string_view expected, const json& found)
{
    throw Error(fmt::format("member '{}' must be {}, found {}", path, expected,
                            describe_json_value(found)));
}

std::string record_name(std::string_view path)
{
    // The constructor's messages use this, so a record with an empty path reads "the top-level
    // value must be an object" rather than showing an empty quoted name.
    return path.empty() ? std::string("the top-level value") : fmt::format("'{}'", path);
}

}  // namespace

std::string describe_json_value(const json& value)
{
    // Numbers are shown with their text from dump(), so the wrong value can be seen (e.g. "the
    // number -1"). Booleans show their value. Strings, arrays and objects show only their kind, so
    // long content does not flood the message.
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "the number " + value.dump();
        // Of nlohmann's value types, only binary and discarded are left to reach this branch.
        default:
            return "binary data";
    }
}

std::uint64_t json_unsigned(const json& value, std::string_view path, std::uint64_t max)
{
    // Only number_unsigned is accepted as it stands. nlohmann stores non-negative whole literals
    // as unsigned, so negative integers (number_integer) and fractions (number_float) fall through
    // to the type error.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > max) {
            throw Error(fmt::format("member '{}' must be at most {}, found {}", path, max, number));
        }
        return number;
    }
    // The comparison with 2^64 as a double picks out floats that can only be such overlarge whole
    // numbers, so they get the range message with their dumped text. A float below it, such as
    // 2.5, gets the type error instead.
    if (value.is_number_float() && std::isfinite(value.get<double>()) &&
        value.get<double>() >= 18446744073709551616.0) {
        // A whole number too large for 64 bits reaches us as a float.
        throw Error(
            fmt::format("member '{}' must be at most {}, found {}", path, max, value.dump()));
    }
    type_error(path, "an unsigned integer", value);
}

std::string json_string(const json& value, std::string_view path)
{
    if (!value.is_string()) {
        type_error(path, "a string", value);
    }
    return value.get<std::string>();
}

// The record keeps a pointer to `value`, not a copy, so the parsed value must outlive this record
// and every record made from it. The positional order holds string_views, so the names it points
// at must outlive the record too.
JsonRecord::JsonRecord(const json& value, std::string path,
                       std::vector<std::string_view> positional_order)
    : m_value(&value), m_path(std::move(path)), m_positional_order(std::move(positional_order))
{
    if (value.is_object()) {
        return;
    }
    // An array is accepted only when a positional order is given. Fewer values than names is fine:
    // find reads the missing trailing ones as absent. More values are rejected here, e.g. order
    // {name, path} with ["a","b","c"] gives "'x' holds 3 values, at most 2 expected".
    if (!m_positional_order.empty() && value.is_array()) {
        if (value.size() > m_positional_order.size()) {
            throw Error(fmt::format("{} holds {} values, at most {} expected", record_name(m_path),
                                    value.size(), m_positional_order.size()));
        }
        return;
    }
    throw Error(fmt::format("{} must be an object, found {}", record_name(m_path),
                            describe_json_value(value)));
}

const json* JsonRecord::find(std::string_view key) const
{
    // In an object, a member is looked up by name. In a positional array, the key's index in the
    // order picks the element.
    if (m_value->is_object()) {
        const auto it = m_value->find(key);
        return it == m_value->end() ? nullptr : &*it;
    }
    // Example: order {name, path, size} with the array ["a", "b"]. The key "size" is at index 2,
    // which is not below the array size 2, so it is absent. A key not in the order at all is
    // absent too.
    const auto position = std::find(m_positional_order.begin(), m_positional_order.end(), key);
    const auto index = static_cast<size_t>(position - m_positional_order.begin());
    if (position == m_positional_order.end() || index >= m_value->size()) {
        return nullptr;
    }
    return &(*m_value)[index];
}

std::string JsonRecord::member_path(std::string_view key) const
{
    // Nested paths join with a dot, e.g. path "version_files" and key "secondary" give
    // "version_files.secondary". At the top level the key stands alone.
    return m_path.empty() ? std::string(key) : fmt::format("{}.{}", m_path, key);
}

const json& JsonRecord::required(std::string_view key) const
{
    const json* value = find(key);
    if (value == nullptr) {
        throw Error(fmt::format("missing member '{}'", member_path(key)));
    }
    return *value;
}

const json* JsonRecord::present(std::string_view key) const
{
    const json* value = find(key);
    // Treating null as absent here is what lets the optional_ readers accept null. required and
    // the *_or readers use find instead, so for them a null member fails the type check.
    return value == nullptr || value->is_null() ? nullptr : value;
}

std::string JsonRecord::required_string(std::string_view key) const
{
    return json_string(required(key), member_path(key));
}

std::optional<std::string> JsonRecord::optional_string(std::string_view key) const
{
    const json* value = present(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return json_string(*value, member_path(key));
}

std::string JsonRecord::string_or(std::string_view key, std::string_view fallback) const
{
    const json* value = find(key);
    // Unlike optional_string, a null member does not take the fallback; it fails the string check
    // with its member path.
    return value == nullptr ? std::string(fallback) : json_string(*value, member_path(key));
}

bool JsonRecord::required_bool(std::string_view key) const
{
    const json& value = required(key);
    if (!value.is_boolean()) {
        type_error(member_path(key), "a boolean", value);
    }
    return value.get<bool>();
}

std::optional<bool> JsonRecord::optional_bool(std::string_view key) const
{
    if (present(key) == nullptr) {
        return std::nullopt;
    }
    // The member is looked up a second time through required_bool. present has already ruled out
    // absence and null, so only the type check can fail there.
    return required_bool(key);
}

bool JsonRecord::bool_or(std::string_view key, bool fallback) const
{
    return find(key) == nullptr ? fallback : required_bool(key);
}

std::uint64_t JsonRecord::required_unsigned(std::string_view key, std::uint64_t max) const
{
    return json_unsigned(required(key), member_path(key), max);
}

std::optional<std::uint64_t> JsonRecord::optional_unsigned(std::string_view key,
                                                           std::uint64_t max) const
{
    const json* value = present(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return json_unsigned(*value, member_path(key), max);
}

double JsonRecord::required_number(std::string_view key) const
{
    const json& value = required(key);
    if (!value.is_number()) {
        type_error(member_path(key), "a number", value);
    }
    // Integer and unsigned members are converted to double here as well as floats.
    return value.get<double>();
}

std::optional<double> JsonRecord::optional_number(std::string_view key) const
{
    if (present(key) == nullptr) {
        return std::nullopt;
    }
    return required_number(key);
}

JsonRecord JsonRecord::required_record(std::string_view key,
                                       std::vector<std::string_view> positional_order) const
{
    // The nested record's path extends this one's, so its errors name the member from the top,
    // e.g. "outer.inner.name".
    return JsonRecord(required(key), member_path(key), std::move(positional_order));
}

std::optional<JsonRecord> JsonRecord::optional_record(
    std::string_view key, std::vector<std::string_view> positional_order) const
{
    if (present(key) == nullptr) {
        return std::nullopt;
    }
    return required_record(key, std::move(positional_order));
}

const json& JsonRecord::required_array(std::string_view key) const
{
    const json& value = required(key);
    if (!value.is_array()) {
        type_error(member_path(key), "an array", value);
    }
    return value;
}

const json* JsonRecord::optional_array(std::string_view key) const
{
    if (present(key) == nullptr) {
        return nullptr;
    }
    // Returns a pointer into the parsed value rather than a copy, usable as long as that value
    // lives.
    return &required_array(key);
}

}  // namespace trovela
