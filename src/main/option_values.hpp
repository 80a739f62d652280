// One command's options as the command line gave them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// The values by option name (an option's first long name without dashes, a positional's own
// name). Every option of the command is present, given or not, so asking for a name the
// command lacks is a fault of the program, reported as std::logic_error.
class OptionValues {
public:
    void set_flag(std::string name, bool value);
    // `values` is empty when the option was not given and has no default.
    void set_texts(std::string name, std::vector<std::string> values);

    [[nodiscard]] bool flag(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> optional_text(std::string_view name) const;
    // For an option that is required or has a default, and so always has a value.
    [[nodiscard]] std::string text(std::string_view name) const;
    [[nodiscard]] const std::vector<std::string>& texts(std::string_view name) const;

private:
    std::map<std::string, bool, std::less<>> flags_;
    std::map<std::string, std::vector<std::string>, std::less<>> texts_;
};

}  // namespace trovela
