# The Windows build and its tests, driven from the Linux build's ctest when the cross
# toolchain, Wine and a virtual display are present: the Windows tree is configured and
# built in its own folder under this build, and its test program runs under Wine.
find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(WINE_PROGRAM wine)
find_program(WINEBOOT_PROGRAM wineboot)
find_program(XVFB_RUN xvfb-run)
if(NOT MINGW_CXX OR NOT WINE_PROGRAM OR NOT WINEBOOT_PROGRAM OR NOT XVFB_RUN)
  message(STATUS "Windows tests skipped: mingw-w64, Wine or xvfb-run missing")
  return()
endif()

set(WIN_BUILD_DIR "${CMAKE_BINARY_DIR}/win64")
set(WIN_PREFIX "${CMAKE_BINARY_DIR}/wine/prefix")
set(WIN_RUNNER "${CMAKE_CURRENT_SOURCE_DIR}/win/run_under_wine.sh")

add_test(NAME win_build
  COMMAND bash -c "\"$0\" -S \"$1\" -B \"$2\" -G Ninja -DCMAKE_TOOLCHAIN_FILE=\"$1/cmake/mingw-w64.cmake\" -DCMAKE_BUILD_TYPE=\"$3\" >\"$2.configure.log\" 2>&1 || { cat \"$2.configure.log\"; exit 1; }; \"$0\" --build \"$2\" --target win_tests tavrin_e2e win_desktop_tests"
          "${CMAKE_COMMAND}" "${CMAKE_SOURCE_DIR}" "${WIN_BUILD_DIR}" "${CMAKE_BUILD_TYPE}")
# Its limit only stops a hang: how long a first build takes depends on the machine's cores and
# on the tests that run beside it.
set_tests_properties(win_build PROPERTIES FIXTURES_SETUP win_build TIMEOUT 3600 LABELS windows)

add_test(NAME wine_prefix COMMAND "${WIN_RUNNER}" "${WIN_PREFIX}" --init)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300 LABELS windows)

add_test(NAME win_tests
  COMMAND "${WIN_RUNNER}" "${WIN_PREFIX}" "${WIN_BUILD_DIR}/tests/win/win_tests.exe" --gtest_color=no)
set_tests_properties(win_tests PROPERTIES FIXTURES_REQUIRED "win_build;wine_prefix" TIMEOUT 600 LABELS windows)

# The desktop tests in a prefix of their own: the Wine desktop that shows their windows and
# tray icon belongs to the display of the first program in a prefix, and every run ends all
# of its prefix's programs.
set(WIN_DESKTOP_PREFIX "${CMAKE_BINARY_DIR}/wine/desktop-prefix")
add_test(NAME wine_desktop_prefix COMMAND "${WIN_RUNNER}" "${WIN_DESKTOP_PREFIX}" --init)
set_tests_properties(wine_desktop_prefix PROPERTIES FIXTURES_SETUP wine_desktop_prefix TIMEOUT 300 LABELS windows)

add_test(NAME win_desktop_tests
  COMMAND "${WIN_RUNNER}" "${WIN_DESKTOP_PREFIX}" --desktop "${WIN_BUILD_DIR}/tests/win/win_desktop_tests.exe" --gtest_color=no)
set_tests_properties(win_desktop_tests PROPERTIES FIXTURES_REQUIRED "win_build;wine_desktop_prefix" TIMEOUT 900 LABELS windows)

# The real tavrin.exe against the stand-in WebView2 runtime, on the same kind of desktop, in
# a prefix of its own: the client's profile, its URL handlers and its tray icon are the
# test's alone.
set(WIN_E2E_PREFIX "${CMAKE_BINARY_DIR}/wine/e2e-prefix")
add_test(NAME wine_e2e_prefix COMMAND "${WIN_RUNNER}" "${WIN_E2E_PREFIX}" --init)
set_tests_properties(wine_e2e_prefix PROPERTIES FIXTURES_SETUP wine_e2e_prefix TIMEOUT 300 LABELS windows)

add_test(NAME win_tavrin_e2e
  COMMAND "${WIN_RUNNER}" "${WIN_E2E_PREFIX}" --desktop "${WIN_BUILD_DIR}/tests/win/tavrin_e2e.exe" --gtest_color=no)
set_tests_properties(win_tavrin_e2e PROPERTIES FIXTURES_REQUIRED "win_build;wine_e2e_prefix" TIMEOUT 900 LABELS windows)
