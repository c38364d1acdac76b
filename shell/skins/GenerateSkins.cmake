# The 48 skins: skin/1.skn … skin/48.skn are Qt style sheets made from palette.txt (one row of
# colours per theme) and the template skin.qss.in, plus skin/skin.txt naming theme 1 when there
# is none yet (the theme frame rewrites it later, so a rebuild leaves it alone).
#
# Included from the top-level CMakeLists.txt, this file adds the target zorv_skins; run with
# cmake -P (as that target does), it writes the files.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(_zorv_skin_outputs "")
  foreach(_n RANGE 1 48)
    list(APPEND _zorv_skin_outputs "${ZORV_PROGRAM_DIR}/skin/${_n}.skn")
  endforeach()
  add_custom_command(
    OUTPUT ${_zorv_skin_outputs}
    BYPRODUCTS "${ZORV_PROGRAM_DIR}/skin/skin.txt"
    COMMAND "${CMAKE_COMMAND}"
            "-DZORV_SKIN_PALETTE=${CMAKE_CURRENT_LIST_DIR}/palette.txt"
            "-DZORV_SKIN_TEMPLATE=${CMAKE_CURRENT_LIST_DIR}/skin.qss.in"
            "-DZORV_SKIN_DIR=${ZORV_PROGRAM_DIR}/skin"
            -P "${CMAKE_CURRENT_LIST_FILE}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/palette.txt" "${CMAKE_CURRENT_LIST_DIR}/skin.qss.in"
            "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Writing the 48 skins into skin/"
    VERBATIM)
  add_custom_target(zorv_skins ALL DEPENDS ${_zorv_skin_outputs})
  return()
endif()

foreach(_var ZORV_SKIN_PALETTE ZORV_SKIN_TEMPLATE ZORV_SKIN_DIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "GenerateSkins.cmake: ${_var} is not set")
  endif()
endforeach()

# Sets out to the colour that lies percent of the way from colour a to colour b (#rrggbb).
function(_zorv_mix_colour out a b percent)
  set(_result "#")
  foreach(_offset 1 3 5)
    string(SUBSTRING "${a}" ${_offset} 2 _ha)
    string(SUBSTRING "${b}" ${_offset} 2 _hb)
    math(EXPR _channel "(0x${_ha} * (100 - ${percent}) + 0x${_hb} * ${percent}) / 100"
         OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" _channel "${_channel}")
    string(LENGTH "${_channel}" _length)
    if(_length LESS 2)
      set(_channel "0${_channel}")
    endif()
    string(TOLOWER "${_channel}" _channel)
    string(APPEND _result "${_channel}")
  endforeach()
  set(${out} "${_result}" PARENT_SCOPE)
endfunction()

set(_columns WINDOW PANEL BUTTON BTEXT HOVER PRESSED ACCENT ATEXT LABEL INPUT ITEXT)
list(LENGTH _columns _column_count)
math(EXPR _field_count "${_column_count} + 2")

file(READ "${ZORV_SKIN_TEMPLATE}" _template)
file(STRINGS "${ZORV_SKIN_PALETTE}" _lines ENCODING UTF-8)
file(MAKE_DIRECTORY "${ZORV_SKIN_DIR}")

set(_expected 1)
foreach(_line IN LISTS _lines)
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "" OR _line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
  list(LENGTH _fields _count)
  if(NOT _count EQUAL _field_count)
    message(FATAL_ERROR "palette.txt: \"${_line}\" has ${_count} fields, not ${_field_count}")
  endif()
  list(GET _fields 0 NUMBER)
  list(GET _fields 1 NAME)
  if(NOT NUMBER STREQUAL "${_expected}")
    message(FATAL_ERROR "palette.txt: theme ${_expected} expected, found \"${NUMBER}\"")
  endif()
  set(_index 2)
  foreach(_column IN LISTS _columns)
    list(GET _fields ${_index} _colour)
    if(NOT _colour MATCHES "^#[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]$")
      message(FATAL_ERROR "palette.txt: theme ${NUMBER}: \"${_colour}\" is not a colour #rrggbb")
    endif()
    string(TOLOWER "${_colour}" ${_column})
    math(EXPR _index "${_index} + 1")
  endforeach()

  # Shades the template uses besides the palette's own colours.
  _zorv_mix_colour(BTEXT_DISABLED "${BTEXT}" "${BUTTON}" 38)
  _zorv_mix_colour(ITEXT_DISABLED "${ITEXT}" "${INPUT}" 38)
  _zorv_mix_colour(LABEL_DISABLED "${LABEL}" "${WINDOW}" 38)
  _zorv_mix_colour(BORDER_DISABLED "${ACCENT}" "${BUTTON}" 50)
  _zorv_mix_colour(CHUNK "${ACCENT}" "${INPUT}" 45)
  _zorv_mix_colour(HANDLE "${PANEL}" "${ACCENT}" 45)
  _zorv_mix_colour(GRID "${INPUT}" "${ACCENT}" 35)

  string(CONFIGURE "${_template}" _skin @ONLY)
  file(WRITE "${ZORV_SKIN_DIR}/${NUMBER}.skn" "${_skin}")
  math(EXPR _expected "${_expected} + 1")
endforeach()

if(NOT _expected EQUAL 49)
  math(EXPR _found "${_expected} - 1")
  message(FATAL_ERROR "palette.txt holds ${_found} themes, not 48")
endif()

if(NOT EXISTS "${ZORV_SKIN_DIR}/skin.txt")
  file(WRITE "${ZORV_SKIN_DIR}/skin.txt" "1\n")
endif()
