# What `cmake --install` puts next to the programs (their own
# install(TARGETS) lines sit where the targets are defined): the desktop
# entries, the icon in two sizes, the manual pages, the copyright file and the
# changelog; and the Debian packages that CPack builds from the same rules.
#
# Three packages come from two builds. The ordinary build makes `zant-test`
# (every component: the standalone program, the exam session and the
# teacher's tools, as it always was) and, with `cpack -D
# ZANT_DEB_PACKAGE=teacher`, `zant-test-teacher` (the teacher's tools
# alone). The seat's build (ZANT_SEAT) makes `zant-test-seat`: the program
# over the classroom server, the exam session and the setup tool that only
# records the server. All three ship /usr/bin/zant-test-setup, so each
# conflicts with the other two.
#
# The install components: `program` (zant-test, its entry, icon and page;
# in the seat's build its setup tool too), `teacher` (zant-test-setup,
# zant-test-results, zant-test-report, zant-test-bank, the report's entry),
# `zant-session` (session/), and the copyright and changelog of each
# package under its own name (`doc`, `teacher-doc`).
include(GNUInstallDirs)

set(ZANT_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
if(ZANT_SEAT)
    set(ZANT_MAN_PAGES zant-test zant-test-setup-seat)
else()
    set(ZANT_MAN_PAGES zant-test zant-test-setup zant-test-results zant-test-bank zant-test-report)
endif()
set(zant_man_sources)
foreach(page IN LISTS ZANT_MAN_PAGES)
    list(APPEND zant_man_sources ${ZANT_PACKAGING_DIR}/man/${page}.1)
endforeach()
# The session's page lives with the session and is installed with its
# component (below).
list(APPEND zant_man_sources ${PROJECT_SOURCE_DIR}/session/zant-test-session.1)

# The changelog's latest entry and each manual page name the version; a
# release that forgets one of them stops here rather than shipping it stale.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${ZANT_PACKAGING_DIR}/changelog)
file(STRINGS ${ZANT_PACKAGING_DIR}/changelog zant_changelog_top LIMIT_COUNT 1)
if(NOT zant_changelog_top MATCHES "^zant-test \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the latest entry is not version "
        "${PROJECT_VERSION}: \"${zant_changelog_top}\"")
endif()
string(REPLACE "." "\\." zant_version_pattern "${PROJECT_VERSION}")
foreach(source IN LISTS zant_man_sources)
    get_filename_component(page ${source} NAME_WE)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} title ENCODING UTF-8 REGEX "^\\.TH ")
    if(NOT title MATCHES "\"zant\\\\-test ${zant_version_pattern}\"")
        message(FATAL_ERROR "${source}: the .TH line does not name "
            "zant-test ${PROJECT_VERSION}: ${title}")
    endif()
endforeach()

# Debian wants manual pages and the changelog compressed at the highest level
# and without the name and time stamp in the gzip header (-n), so that the same
# sources give the same package.
find_program(ZANT_GZIP gzip REQUIRED)
set(zant_gzipped)
function(zant_gzip source output)
    string(REGEX REPLACE "\\.gz$" "" plain ${output})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
        COMMAND ${ZANT_GZIP} -n -9 -f ${plain}
        DEPENDS ${source}
        COMMENT "Compressing ${output}"
        VERBATIM)
    set(zant_gzipped ${zant_gzipped} ${output} PARENT_SCOPE)
endfunction()

set(zant_packaging_out ${PROJECT_BINARY_DIR}/packaging)
foreach(source IN LISTS zant_man_sources)
    get_filename_component(page ${source} NAME_WE)
    zant_gzip(${source} ${zant_packaging_out}/man/${page}.1.gz)
endforeach()
zant_gzip(${ZANT_PACKAGING_DIR}/changelog ${zant_packaging_out}/changelog.gz)
add_custom_target(zant_packaging_files ALL DEPENDS ${zant_gzipped})

install(FILES ${ZANT_PACKAGING_DIR}/zant-test.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
if(NOT ZANT_SEAT)
    install(FILES ${ZANT_PACKAGING_DIR}/zant-test-results.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT teacher)
endif()
# The same files the window shows, under the name the desktop entry asks for;
# the report's entry shows the same icon.
set(zant_icon_components program)
if(NOT ZANT_SEAT)
    list(APPEND zant_icon_components teacher)
endif()
foreach(component IN LISTS zant_icon_components)
    foreach(size 16 32)
        install(FILES ${PROJECT_SOURCE_DIR}/ui/icons/zant-test-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME zant-test.png COMPONENT ${component})
    endforeach()
endforeach()
install(FILES ${zant_packaging_out}/man/zant-test.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
if(ZANT_SEAT)
    # The seat's setup tool has a page of its own, under the tool's name.
    install(FILES ${zant_packaging_out}/man/zant-test-setup-seat.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME zant-test-setup.1.gz COMPONENT program)
else()
    foreach(page zant-test-setup zant-test-results zant-test-bank zant-test-report)
        install(FILES ${zant_packaging_out}/man/${page}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT teacher)
    endforeach()
endif()
install(FILES ${zant_packaging_out}/man/zant-test-session.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zant-session)
# Debian wants them in /usr/share/doc/PACKAGE of each package.
set(zant_main_package zant-test)
if(ZANT_SEAT)
    set(zant_main_package zant-test-seat)
endif()
install(FILES ${ZANT_PACKAGING_DIR}/copyright ${zant_packaging_out}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${zant_main_package} COMPONENT doc)
if(NOT ZANT_SEAT)
    install(FILES ${ZANT_PACKAGING_DIR}/copyright ${zant_packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zant-test-teacher COMPONENT teacher-doc)
endif()

# The Debian package: `cpack -G DEB` in the build folder.
set(ZANT_PACKAGE_MAINTAINER
    "Seed a4931d0a maintainers <maintainers@users.noreply.c-seed-a4931d0a.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# Fixed modes on every folder the package ships, whatever the umask of the
# one who builds it (a login's 0002 would make them 0775); the files get
# theirs from install() already.
set(zant_directory_permissions
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${zant_directory_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${zant_directory_permissions})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${zant_main_package})
set(CPACK_PACKAGE_VENDOR "The zant-test developers")
set(CPACK_PACKAGE_CONTACT ${ZANT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed multiple-choice test on patent law (in Russian)")
# One string, broken into lines by hand (CPack does not wrap them): a list
# would reach the control file with its semicolons.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Тест ЗАНТ 2008 gives one examinee a timed multiple-choice test on patent\n"
    "law: questions with options A to D drawn at random from 112, against a\n"
    "countdown clock, graded from 2 to 5. The outcome is written to a small\n"
    "results file named after the examinee. An administrator, with a password,\n"
    "sets the number of questions and the time limit. Every text is in Russian.\n"
    "\n"
    "zant-test-setup writes the installation file with the password records;\n"
    "zant-test-results lists and summarises the results files of a folder;\n"
    "zant-test-bank checks a question bank file and exports the bank;\n"
    "zant-test-session is an exam session for the login screen that shows\n"
    "the test alone.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# A package is built on each Debian release for that release alone (its
# Depends name the library versions found there), and its version says which:
# 1.0.0~deb12 on Debian 12, 1.0.0~deb13 on Debian 13. "~" sorts before
# anything, so a later 1.0.1 is newer than both, and the Debian 13 package
# replaces the Debian 12 one on a machine that is upgraded.
cmake_host_system_information(RESULT zant_distrib_id QUERY DISTRIB_ID)
cmake_host_system_information(RESULT zant_distrib_version QUERY DISTRIB_VERSION_ID)
set(zant_release_suffix "")
if(zant_distrib_id STREQUAL "debian" AND zant_distrib_version MATCHES "^[0-9]+$")
    set(zant_release_suffix "~deb${zant_distrib_version}")
endif()
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}${zant_release_suffix}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZANT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries, from the binaries through dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries do not name: the Russian texts of Qt's own buttons (Yes,
# No) and the font that stands in for the windows' one, Liberation Sans 2:
# package fonts-liberation from Debian 13 on, fonts-liberation2 in Debian 12
# (where fonts-liberation is still the older 1.07). (The xcb platform plugin
# comes with libqt6gui6, which dpkg-shlibdeps names.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, fonts-liberation (>= 1:2) | fonts-liberation2")
# The teacher's menu entry opens its report with xdg-open; the test and the
# other programs run without it, so it is recommended rather than required
# (apt installs recommended packages unless told not to).
# The exam session runs xfwm4 on a bus of its own and switches the server
# keys off with setxkbmap; without them it still runs the test, with no
# window manager or with those keys on.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xfwm4, dbus-daemon, x11-xkb-utils")

# Each package is its components in one: CPack installs only those listed.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program zant-session doc)
if(NOT ZANT_SEAT)
    list(APPEND CPACK_COMPONENTS_ALL teacher)
endif()

if(ZANT_SEAT)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "timed multiple-choice test on patent law, classroom seat (in Russian)")
    string(CONCAT CPACK_PACKAGE_DESCRIPTION
        "Тест ЗАНТ 2008 at a classroom seat: the same windows as the standalone\n"
        "program, with the questions, the draw, the clock and every attempt kept\n"
        "on the classroom server (PostgreSQL) that the teacher set up with the\n"
        "package zant-test-teacher. The program carries no question bank and\n"
        "scores nothing itself; without a server named it starts no test.\n"
        "\n"
        "zant-test-setup records the classroom server in the installation file;\n"
        "zant-test-session is an exam session for the login screen that shows\n"
        "the test alone.")
    # xdg-utils is only the teacher's report's.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfwm4, dbus-daemon, x11-xkb-utils")
    set(CPACK_DEBIAN_PACKAGE_CONFLICTS "zant-test, zant-test-teacher")
else()
    # What `cpack -D ZANT_DEB_PACKAGE=teacher` makes instead
    # (cmake/cpack_package.cmake switches to it).
    set(CPACK_ZANT_TEACHER_COMPONENTS teacher teacher-doc)
    set(CPACK_ZANT_TEACHER_SUMMARY
        "teacher's tools for the timed test on patent law (in Russian)")
    string(CONCAT CPACK_ZANT_TEACHER_DESCRIPTION
        "The teacher's side of Тест ЗАНТ 2008, without the test program itself:\n"
        "zant-test-setup creates the classroom server on PostgreSQL (the bank,\n"
        "the password records, the roles of the seats and the teachers) and\n"
        "writes installation files; zant-test-results opens and closes the exam,\n"
        "watches the sittings and gathers the results and attempts, from the\n"
        "server or from a folder; zant-test-report opens the teacher's report in\n"
        "the browser; zant-test-bank checks a question bank file and exports the\n"
        "bank. The seats install zant-test-seat.")
    # The server may be this PC's or another's, so PostgreSQL is recommended;
    # pgcrypto, which the server's records need, comes with it.
    set(CPACK_ZANT_TEACHER_DEPENDS "")
    set(CPACK_ZANT_TEACHER_RECOMMENDS "postgresql, postgresql-contrib, xdg-utils")
    set(CPACK_ZANT_TEACHER_CONFLICTS "zant-test, zant-test-seat")
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_package.cmake)
endif()

include(CPack)
