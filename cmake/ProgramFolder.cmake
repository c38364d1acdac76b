# Puts the screen font and Qt's Persian translation into the program folder at build time:
#   ${ZORV_PROGRAM_DIR}/fonts/Vazirmatn-Regular.ttf, Vazirmatn-Bold.ttf, OFL.txt (the font's licence)
#   ${ZORV_PROGRAM_DIR}/translations/qtbase_fa.qm, and zorv_qt_fa.qm for the words it leaves untranslated
# tools/setup.sh fetches the font into third_party/vazirmatn and installs Qt's translations.

set(ZORV_FONT_SOURCE_DIR "${CMAKE_SOURCE_DIR}/third_party/vazirmatn")
set(_zorv_font_files Vazirmatn-Regular.ttf Vazirmatn-Bold.ttf OFL.txt)
foreach(_file IN LISTS _zorv_font_files)
  if(NOT EXISTS "${ZORV_FONT_SOURCE_DIR}/${_file}")
    message(FATAL_ERROR "The screen font is missing: ${ZORV_FONT_SOURCE_DIR}/${_file} does not exist. "
                        "Run tools/setup.sh (as root) to fetch it.")
  endif()
endforeach()

# Qt's own translations folder: from Qt's CMake package, else from qmake6, else Debian's path.
set(_zorv_qt_translations "")
if(DEFINED QT6_INSTALL_PREFIX AND DEFINED QT6_INSTALL_TRANSLATIONS)
  set(_zorv_qt_translations "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}")
endif()
if(NOT EXISTS "${_zorv_qt_translations}/qtbase_fa.qm")
  find_program(ZORV_QMAKE6 NAMES qmake6 qmake)
  if(ZORV_QMAKE6)
    execute_process(COMMAND "${ZORV_QMAKE6}" -query QT_INSTALL_TRANSLATIONS
                    OUTPUT_VARIABLE _zorv_qt_translations OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT EXISTS "${_zorv_qt_translations}/qtbase_fa.qm")
  set(_zorv_qt_translations "/usr/share/qt6/translations")
endif()
set(ZORV_QTBASE_FA_QM "${_zorv_qt_translations}/qtbase_fa.qm" CACHE FILEPATH "Qt's Persian translation")
if(NOT EXISTS "${ZORV_QTBASE_FA_QM}")
  message(FATAL_ERROR "Qt's Persian translation is missing: ${ZORV_QTBASE_FA_QM} does not exist. "
                      "Run tools/setup.sh (as root) to install qt6-translations-l10n.")
endif()

set(_zorv_program_files "")
foreach(_file IN LISTS _zorv_font_files)
  set(_out "${ZORV_PROGRAM_DIR}/fonts/${_file}")
  add_custom_command(OUTPUT "${_out}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${ZORV_FONT_SOURCE_DIR}/${_file}" "${_out}"
    DEPENDS "${ZORV_FONT_SOURCE_DIR}/${_file}"
    COMMENT "Program folder: fonts/${_file}")
  list(APPEND _zorv_program_files "${_out}")
endforeach()

set(_out "${ZORV_PROGRAM_DIR}/translations/qtbase_fa.qm")
add_custom_command(OUTPUT "${_out}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${ZORV_QTBASE_FA_QM}" "${_out}"
  DEPENDS "${ZORV_QTBASE_FA_QM}"
  COMMENT "Program folder: translations/qtbase_fa.qm")
list(APPEND _zorv_program_files "${_out}")

# Our own Persian words for what qtbase_fa leaves in English, loaded after it.
find_program(ZORV_LRELEASE NAMES lrelease lrelease-qt6 HINTS /usr/lib/qt6/bin "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS}")
if(NOT ZORV_LRELEASE)
  message(FATAL_ERROR "lrelease is missing. Run tools/setup.sh (as root) to install qt6-l10n-tools.")
endif()
set(_out "${ZORV_PROGRAM_DIR}/translations/zorv_qt_fa.qm")
add_custom_command(OUTPUT "${_out}"
  COMMAND "${ZORV_LRELEASE}" -silent "${CMAKE_SOURCE_DIR}/shell/translations/zorv_qt_fa.ts" -qm "${_out}"
  DEPENDS "${CMAKE_SOURCE_DIR}/shell/translations/zorv_qt_fa.ts"
  COMMENT "Program folder: translations/zorv_qt_fa.qm")
list(APPEND _zorv_program_files "${_out}")

add_custom_target(zorv_program_files ALL DEPENDS ${_zorv_program_files})
