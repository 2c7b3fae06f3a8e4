# Turns the Unicode database's DerivedBidiClass.txt (Debian's unicode-data) into a C++ table
# for the Bidi rule of internationalised host names. Run as a script:
#   cmake -DINPUT=DerivedBidiClass.txt -DOUTPUT=bidi_classes.inc -P BidiClasses.cmake
# The table BIDI_RANGES lists the explicit ranges sorted by first code point; BIDI_DEFAULTS
# holds the "@missing" ranges in file order, a later one overriding an earlier one.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  file(READ "${INPUT}" text)
  # Semicolons would split CMake lists, and only the data fields matter.
  string(REPLACE ";" "," text "${text}")
  string(REGEX MATCHALL "@missing: [0-9A-F]+\\.\\.[0-9A-F]+, [A-Za-z_]+" missing "${text}")
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "[0-9A-F]+(\\.\\.[0-9A-F]+)? *, *[A-Z]+" entries "${text}")

  # The classes the rule tells apart; the explicit embedding and isolate controls, the
  # separators and the white space all break it alike.
  set(known L R AL AN EN ES CS ET ON BN NSM)
  set(long_Left_To_Right L)
  set(long_Right_To_Left R)
  set(long_Arabic_Letter AL)
  set(long_European_Terminator ET)
  set(long_Boundary_Neutral BN)
  set(long_Nonspacing_Mark NSM)
  set(long_Arabic_Number AN)
  set(long_European_Number EN)
  set(long_Other_Neutral ON)
  function(class_of name out)
    if(DEFINED long_${name})
      set(name "${long_${name}}")
    endif()
    if(NOT name IN_LIST known)
      set(name Other)
    endif()
    set(${out} "${name}" PARENT_SCOPE)
  endfunction()

  set(rows "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))? *, *([A-Z]+)$" _ "${entry}")
    set(first "${CMAKE_MATCH_1}")
    set(last "${CMAKE_MATCH_3}")
    if(last STREQUAL "")
      set(last "${first}")
    endif()
    class_of("${CMAKE_MATCH_4}" class)
    # Six hex digits each, so that sorting the text sorts the code points.
    string(LENGTH "${first}" length)
    while(length LESS 6)
      string(PREPEND first "0")
      math(EXPR length "${length} + 1")
    endwhile()
    list(APPEND rows "${first} 0x${last} ${class}")
  endforeach()
  list(SORT rows)
  list(LENGTH rows count)
  if(count LESS 1000)
    message(FATAL_ERROR "${INPUT} holds only ${count} Bidi_Class ranges")
  endif()

  set(out "// Generated from ${INPUT} by cmake/BidiClasses.cmake; do not edit.\n")
  string(APPEND out "constexpr BidiRange BIDI_RANGES[] = {\n")
  foreach(row IN LISTS rows)
    string(REPLACE " " ";" fields "${row}")
    list(GET fields 0 first)
    list(GET fields 1 last)
    list(GET fields 2 class)
    string(APPEND out "    {0x${first}, ${last}, BidiClass::${class}},\n")
  endforeach()
  string(APPEND out "};\nconstexpr BidiRange BIDI_DEFAULTS[] = {\n")
  foreach(entry IN LISTS missing)
    string(REGEX MATCH "@missing: ([0-9A-F]+)\\.\\.([0-9A-F]+), ([A-Za-z_]+)" _ "${entry}")
    class_of("${CMAKE_MATCH_3}" class)
    string(APPEND out "    {0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}, BidiClass::${class}},\n")
  endforeach()
  string(APPEND out "};\n")
  file(WRITE "${OUTPUT}.tmp" "${out}")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

# bidi_classes(<target>): generates the table and lets the target include it as
# "bidi_classes.inc".
set(BIDI_CLASSES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
set(UNICODE_BIDI_CLASSES "/usr/share/unicode/extracted/DerivedBidiClass.txt"
    CACHE FILEPATH "The Unicode database's DerivedBidiClass.txt")
function(bidi_classes target)
  if(NOT EXISTS "${UNICODE_BIDI_CLASSES}")
    message(FATAL_ERROR "No ${UNICODE_BIDI_CLASSES}: run scripts/setup (Debian's unicode-data)")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(out "${dir}/bidi_classes.inc")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${UNICODE_BIDI_CLASSES} -DOUTPUT=${out} -P "${BIDI_CLASSES_SCRIPT}"
    DEPENDS "${UNICODE_BIDI_CLASSES}" "${BIDI_CLASSES_SCRIPT}"
    COMMENT "Generating the Bidi_Class table")
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
