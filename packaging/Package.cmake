# The Debian package (cpack -G DEB in the build folder): the program folder as /opt/zorv, and
# what a desktop finds elsewhere (menu entry, icons, AppStream data, manual page, the `zorv`
# command) in /usr. Those extra files and the marker that tells the program it was installed by
# the package belong to the component `package`, which only cpack installs: `cmake --install`
# keeps laying out a plain program folder that can be copied anywhere.
set(ZORV_PACKAGE_PREFIX "/opt/zorv")
# Debian's package needs a maintainer with an address; the contact e-mail of the about box serves
# when it is set, this setting otherwise.
set(ZORV_PACKAGE_MAINTAINER "Zorv development team <packages@zorv.example>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
if(ZORV_CONTACT_EMAIL)
  set(ZORV_PACKAGE_MAINTAINER "Zorv <${ZORV_CONTACT_EMAIL}>")
endif()
set(_zorv_pkg "${CMAKE_CURRENT_LIST_DIR}")
set(_zorv_pkg_out "${CMAKE_BINARY_DIR}/packaging")

# A build without the maker's site names no home page.
set(ZORV_METAINFO_HOMEPAGE "")
set(ZORV_MANUAL_SEE_ALSO "")
set(ZORV_COPYRIGHT_SOURCE "")
if(ZORV_SITE_URL)
  set(ZORV_METAINFO_HOMEPAGE "  <url type=\"homepage\">${ZORV_SITE_URL}</url>\n")
  set(ZORV_MANUAL_SEE_ALSO ".SH \"SEE ALSO\"\nThe maker's web site, ${ZORV_SITE_URL}\n")
  set(ZORV_COPYRIGHT_SOURCE "Source: ${ZORV_SITE_URL}\n")
endif()
configure_file("${_zorv_pkg}/${ZORV_APP_ID}.metainfo.xml.in" "${_zorv_pkg_out}/${ZORV_APP_ID}.metainfo.xml" @ONLY)
configure_file("${_zorv_pkg}/zorv.1.in" "${_zorv_pkg_out}/zorv.1" @ONLY)
configure_file("${_zorv_pkg}/debian/changelog.in" "${_zorv_pkg_out}/changelog" @ONLY)
configure_file("${_zorv_pkg}/debian/copyright" "${_zorv_pkg_out}/copyright" @ONLY)

# Debian wants the manual page and the changelog compressed, without a time stamp inside.
find_program(ZORV_GZIP gzip REQUIRED)
set(_zorv_gz "")
foreach(_file zorv.1 changelog)
  add_custom_command(OUTPUT "${_zorv_pkg_out}/${_file}.gz"
    COMMAND "${ZORV_GZIP}" -9nc "${_zorv_pkg_out}/${_file}" > "${_zorv_pkg_out}/${_file}.gz"
    DEPENDS "${_zorv_pkg_out}/${_file}"
    COMMENT "Package: ${_file}.gz")
  list(APPEND _zorv_gz "${_zorv_pkg_out}/${_file}.gz")
endforeach()
add_custom_target(zorv_package_files ALL DEPENDS ${_zorv_gz})

set(_c COMPONENT package EXCLUDE_FROM_ALL)
install(FILES "${_zorv_pkg}/packaged" DESTINATION . ${_c})
install(FILES "${_zorv_pkg}/${ZORV_APP_ID}.desktop" DESTINATION /usr/share/applications ${_c})
install(FILES "${_zorv_pkg_out}/${ZORV_APP_ID}.metainfo.xml" DESTINATION /usr/share/metainfo ${_c})
install(FILES "${_zorv_pkg}/icons/zorv.svg" DESTINATION /usr/share/icons/hicolor/scalable/apps ${_c})
foreach(_size 16 32 48 64 128 256)
  install(FILES "${_zorv_pkg}/icons/zorv-${_size}.png" RENAME zorv.png
          DESTINATION /usr/share/icons/hicolor/${_size}x${_size}/apps ${_c})
endforeach()
install(FILES "${_zorv_pkg_out}/zorv.1.gz" DESTINATION /usr/share/man/man1 ${_c})
# The set-up of a clinic server: its database, the owner and application roles and their grants.
install(FILES "${_zorv_pkg}/server/zorv-server-setup.sql" DESTINATION /usr/share/zorv ${_c})
install(FILES "${_zorv_pkg_out}/changelog.gz" "${_zorv_pkg_out}/copyright" DESTINATION /usr/share/doc/zorv ${_c})
install(FILES "${_zorv_pkg}/debian/zorv.lintian-overrides" RENAME zorv DESTINATION /usr/share/lintian/overrides ${_c})
# The command a user types, and the menu entry starts.
file(CREATE_LINK "${ZORV_PACKAGE_PREFIX}/Zorv" "${_zorv_pkg_out}/zorv" SYMBOLIC)
install(FILES "${_zorv_pkg_out}/zorv" DESTINATION /usr/bin ${_c})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorv)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ZORV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "give and score the 30-item anger questionnaire")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Zorv is a desktop program for a psychology clinic. The examiner registers"
    "each subject, lets the subject answer the 30 items of the anger questionnaire"
    "on screen or keys in a paper answer sheet, and the program computes the three"
    "scale scores (aggressive behaviour, thought and feeling), shows them as a"
    "profile chart and prints it or a table of all subjects. The whole interface"
    "is Persian and right to left."
    "."
    "The programs live in /opt/zorv; the clinic's data in /var/lib/zorv, shared by"
    "the users of the group zorv.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${ZORV_PACKAGE_PREFIX}")
set(CPACK_COMPONENTS_ALL Unspecified package)
# Both components in the one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZORV_SITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries the programs link: the group is made with adduser, Qt's window-system
# plugins load at run time, and the printed reports use Noto Sans Arabic.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, qt6-qpa-plugins, fonts-noto-core")
# On a Wayland desktop Qt draws natively with its Wayland plugin; without it, through XWayland.
# The calculator button starts the desktop's own calculator, xcalc only where there is none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, gnome-calculator | kcalc | mate-calc | galculator | qalculate-gtk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_zorv_pkg}/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
