#pragma once
// The program's compiled-in description of itself.
#include <string_view>

#include "context/embedded_asset_table.h"
#include "webshell/app_context.h"

namespace tavrin {

inline constexpr std::string_view PRODUCT_NAME = "Tavrin";
inline constexpr std::string_view VERSION_TEXT = "2.2.0";
inline constexpr std::string_view IDENTIFIER = "com.tavrinai.desktop";

// Builds the whole context once; a failure ends the process (fail-fast).
webshell::AppContext build_app_context(EmbeddedAssetTable assets);

}  // namespace tavrin
