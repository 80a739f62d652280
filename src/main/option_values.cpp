// One command's options as the command line gave them.
#include "main/option_values.hpp"

#include <stdexcept>

namespace trovela {

namespace {

// std::less<> lets find take the string_view directly, without building a std::string. A name the
// command lacks throws logic_error, whatever the map holds.
template <typename Map>
const typename Map::mapped_type& lookup(const Map& map, std::string_view name)
{
    const auto found = map.find(name);
    if (found == map.end()) {
        throw std::logic_error("the command has no option '" + std::string(name) + "'");
    }
    return found->second;
}

}  // namespace

void OptionValues::set_flag(std::string name, bool value)
{
    // Setting a name again replaces its earlier value.
    flags_[std::move(name)] = value;
}

void OptionValues::set_texts(std::string name, std::vector<std::string> values)
{
    texts_[std::move(name)] = std::move(values);
}

bool OptionValues::flag(std::string_view name) const
{
    return lookup(flags_, name);
}

std::optional<std::string> OptionValues::optional_text(std::string_view name) const
{
    const std::vector<std::string>& values = texts(name);
    // An option given several times yields only its first value here; texts() returns them all.
    if (values.empty()) {
        return std::nullopt;
    }
    return values.front();
}

std::string OptionValues::text(std::string_view name) const
{
    // Built on optional_text, so an unknown name still throws from lookup before this check.
    std::optional<std::string> value = optional_text(name);
    if (!value) {
        throw std::logic_error("the option '" + std::string(name) + "' has no value");
    }
    return std::move(*value);
}

const std::vector<std::string>& OptionValues::texts(std::string_view name) const
{
    return lookup(texts_, name);
}

}  // namespace trovela
