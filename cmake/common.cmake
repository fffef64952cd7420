# Settings every target of the project links: the language level, Qt's strict
# string and connect defines, and the warnings.
add_library(zant_common INTERFACE)
add_library(zant::common ALIAS zant_common)

target_compile_features(zant_common INTERFACE cxx_std_20)

# The one include root: every project include names its folder from the
# repository root ("records/journal.h"); what the build generates sits in the
# same folders under the build tree's root. A header beside its file may stay
# bare. scripts/check-includes.py keeps it so.
target_include_directories(zant_common INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_definitions(zant_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS
    # The deprecation guard: API that Qt 6.4, the oldest Qt we build with,
    # already deprecates does not even compile. Qt 6.4 reads
    # QT_DISABLE_DEPRECATED_BEFORE (and disables what was deprecated up to
    # and including that version), Qt 6.5 and later QT_DISABLE_DEPRECATED_UP_TO.
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    QT_DISABLE_DEPRECATED_UP_TO=0x060400
    # The warning limit is set high on purpose: at 6.4, like the two above,
    # it would silence the warnings for what Qt 6.5 to 6.8 deprecate, the
    # very API that breaks the Debian 13 build. This way all of it warns,
    # and fails the build with ZANT_WERROR.
    QT_WARN_DEPRECATED_UP_TO=0x070000)

target_compile_options(zant_common INTERFACE
    -Wall -Wextra -pedantic-errors
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wshadow -Wconversion -Wsign-conversion -Wcast-qual
    -Wformat=2 -Wundef -Wimplicit-fallthrough)

if(ZANT_WERROR)
    target_compile_options(zant_common INTERFACE -Werror)
endif()

if(ZANT_SANITIZE)
    target_compile_options(zant_common INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(zant_common INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# A test executable from one source file, linking only what it names.
function(zant_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test zant::common)
    add_test(NAME ${name} COMMAND ${name})
    # Qt itself warns in some tests, as it should: XDG_RUNTIME_DIR unset
    # (offscreen, as root), QSettings reading a damaged installation file.
    # A QT_FATAL_WARNINGS=1 left in the caller's environment would abort
    # those tests on the toolkit's warning, so the tests set it off.
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FATAL_WARNINGS=0")
endfunction()
