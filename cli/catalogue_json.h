#pragma once

#include <nlohmann/json.hpp>

namespace vantoro {

// The whole catalogue as one JSON document: categories in list order, each with
// its presets, parameters and advanced lists.
nlohmann::ordered_json catalogueJson();

}  // namespace vantoro
