// A set of yaml-cpp nodes by identity.
#pragma once

#include <unordered_map>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace trovela::yaml {

// Nodes counted by identity, so that every alias of one anchored node is the same member.
// Walks over a document use it to visit each node once: aliases may share one node many
// times over, and a walk that follows every path would take exponential time.
class NodeSet {
public:
    // Adds `node`; false when it (or an alias of it) was already a member.
    bool insert(const YAML::Node& node);
    [[nodiscard]] bool contains(const YAML::Node& node) const;

private:
    // yaml-cpp offers no hashable identity, only Node::is(); the start position in the
    // text narrows the candidates to the few nodes that begin at the same place.
    std::unordered_map<int, std::vector<YAML::Node>> m_by_position;
};

}  // namespace trovela::yaml
