// A set of yaml-cpp nodes by identity.
#include "config/node_set.hpp"

#include <algorithm>

namespace trovela::yaml {

// Buckets are keyed by the node's start offset in the text, so identity comparisons happen only
// among nodes that start at the same offset.
bool NodeSet::insert(const YAML::Node& node)
{
    if (contains(node)) {
        return false;
    }
    m_by_position[node.Mark().pos].push_back(node);
    return true;
}

bool NodeSet::contains(const YAML::Node& node) const
{
    // A missing bucket means no member starts at this offset, which settles the question without
    // any identity comparison.
    const auto bucket = m_by_position.find(node.Mark().pos);
    if (bucket == m_by_position.end()) {
        return false;
    }
    return std::any_of(bucket->second.begin(), bucket->second.end(),
                       [&](const YAML::Node& member) { return member.is(node); });
}

}  // namespace trovela::yaml
