// Reading a YAML document whose `${VAR}` references are expanded inside its scalars.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "config/node_set.hpp"

namespace trovela {

struct ExpandedDocument {
    YAML::Node root;
    // The scalars, keys and values alike, that received the value of a variable.
    yaml::NodeSet from_environment;
    // The names of the references in scalars that stayed as written (unset variables).
    std::vector<std::string> unset_variables;
};

// Parses `text` as one YAML document (yaml::parse_document) with every `${VAR}` that
// expand_env_vars would replace replaced inside the scalar that holds it. The values go in
// after parsing, so whatever they hold ("#", ": ", "&", a line break) stays part of that
// one scalar and never changes the document's structure. A plain scalar left empty by the
// values is null, as an empty plain scalar always is. Throws Error as parse_document does.
ExpandedDocument parse_expanded_document(std::string_view text);

}  // namespace trovela
