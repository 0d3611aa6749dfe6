#pragma once

// The component files of kat/components/, by name: each one building block's vectors.

#include <span>
#include <string_view>

#include "known_answer/components/component_common.h"

namespace dkgvec::components {

struct ComponentKind {
  std::string_view name;  // the file is kat/components/<name>.json
  Json (*make)();
};

std::span<const ComponentKind> ComponentKinds();

}  // namespace dkgvec::components
