// The outcome of logging in to one destination without writing anything there, as
// `validate --connect` and `run --check` report it.
#pragma once

#include <optional>
#include <string>

namespace trovela {

struct ConnectionCheck {
    std::string destination;             // what was reached, secrets masked
    std::string detail;                  // on success: what was seen
    std::optional<std::string> problem;  // why it failed; none: fine
};

}  // namespace trovela
