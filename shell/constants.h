#pragma once
// Fixed names and sizes of the client.
#include <string>
#include <string_view>

namespace tavrin {

#ifndef TAVRIN_SERVICE_HOST
#define TAVRIN_SERVICE_HOST "tavrinai.com"
#endif

// Host of the service origin; a build may point it elsewhere.
inline constexpr std::string_view SERVICE_HOST = TAVRIN_SERVICE_HOST;
// Where the shell's asset origin serves the embedded start page.
inline constexpr std::string_view ASSET_SCHEME = "tavrin";
inline constexpr std::string_view ASSET_HOST = "tavrin.localhost";

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view COMPANION_WINDOW_LABEL = "buddy";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "تافرين";
inline constexpr double MAIN_WINDOW_WIDTH = 1360;
inline constexpr double MAIN_WINDOW_HEIGHT = 880;
inline constexpr double MAIN_WINDOW_MIN_WIDTH = 900;
inline constexpr double MAIN_WINDOW_MIN_HEIGHT = 600;

inline constexpr std::string_view HIDDEN_ARG = "--hidden";
inline constexpr std::string_view WINDOW_STATE_FILE = ".window-state.json";

inline std::string service_origin() { return "https://" + std::string(SERVICE_HOST); }

}  // namespace tavrin
