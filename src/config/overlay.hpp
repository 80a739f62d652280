// Layering the local file (secrets and personal values) over the shared configuration.
#pragma once

#include <yaml-cpp/yaml.h>

#include "config/config.hpp"

namespace trovela {

// Merges the overlay document into `config`, section by section, each key that its field
// table lets the local file override (project, upload, stowline, discord). Never fails: a
// value of the wrong type, or a section that cannot be read whole where the shared file
// lacks it, is ignored. `flavors` and `git` are never changed.
void merge_overlay(Config& config, const YAML::Node& overlay);

}  // namespace trovela
