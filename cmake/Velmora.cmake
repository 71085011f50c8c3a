# Shared build conventions: warnings, the staging tree and test registration.

# The build lays out the same tree that `cmake --install` produces, so the program finds its
# resources relative to its executable whether it runs from the build tree or installed.
set(VELMORA_STAGE "${CMAKE_BINARY_DIR}/stage")
set(VELMORA_STAGE_BIN "${VELMORA_STAGE}/bin")
set(VELMORA_STAGE_SHARE "${VELMORA_STAGE}/share/velmora")
set(VELMORA_STAGE_LIB "${VELMORA_STAGE}/lib/velmora")
file(MAKE_DIRECTORY "${VELMORA_STAGE_BIN}" "${VELMORA_STAGE_SHARE}" "${VELMORA_STAGE_LIB}")

# Warnings for our own code (Qt's headers are system headers). They stop the build only where the
# project checks itself (the asan preset that ./test builds): in a user's or a distribution's build a
# newer compiler's new warning is information, not a failure.
option(VELMORA_WERROR "Treat warnings in Velmora's own code as errors" OFF)

# Position-independent code throughout: the libraries go into the application module, a shared
# object; the programs and tests compile alike so that they reuse the one precompiled header (GCC
# takes it only where -fPIC/-fPIE match).
function(velmora_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-subobject-linkage)
    if(VELMORA_WERROR)
        target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations -Wno-error=invalid-pch)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_compile_options(${target} PRIVATE -fPIC)
    else()
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
endfunction()

# Each library compiles its sources in batches of eight: the Qt headers they share are then read and
# their templates instantiated once a batch, not once a file.
option(VELMORA_UNITY "Compile each library in batches of sources" ON)
if(VELMORA_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# mold links the many test programs against Qt in a fraction of the default linker's time.
find_program(VELMORA_MOLD mold)
if(VELMORA_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# One precompiled header of the standard library and the Qt modules that every library and test
# uses (Core, Gui, DBus), compiled once and reused by all of them. QtTest stays out: its headers
# test which Qt modules a target links.
option(VELMORA_PCH "Share one precompiled header between the targets" ON)
if(VELMORA_PCH)
    # pkg-config adds _REENTRANT for the libraries that use threads; a header is only reused where
    # the predefined macros match, so every target defines it.
    add_compile_definitions(_REENTRANT)
    add_library(velmora_pch STATIC "${CMAKE_CURRENT_LIST_DIR}/pch.cpp")
    target_link_libraries(velmora_pch PUBLIC Qt6::Core Qt6::Gui Qt6::DBus)
    target_precompile_headers(velmora_pch PRIVATE
        <algorithm> <array> <chrono> <cmath> <functional> <map> <memory> <optional> <string> <vector>
        <QByteArray> <QColor> <QDBusConnection> <QDBusMessage> <QDir> <QFile> <QHash> <QImage> <QList>
        <QObject> <QPainter> <QPainterPath> <QPointer> <QRectF> <QString> <QStringList> <QTimer>
        <QVariant>)
    # The same flags as the targets that reuse it: -Wpedantic changes what the compiler predefines.
    velmora_target_defaults(velmora_pch)
endif()

# Reuses the shared precompiled header in a target that links Qt's Core, Gui and DBus.
function(velmora_use_pch target)
    if(VELMORA_PCH)
        target_precompile_headers(${target} REUSE_FROM velmora_pch)
    endif()
endfunction()

# A static library of one subsystem folder.
function(velmora_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    velmora_target_defaults(${name})
    velmora_use_pch(${name})
endfunction()

# Copies a file into the staging tree at build time and installs it to the same place.
# DEST is relative to the prefix, e.g. share/velmora or lib/velmora/MediaRemoteAdapter.framework.
function(velmora_stage_file target file dest)
    get_filename_component(fname "${file}" NAME)
    set(out "${VELMORA_STAGE}/${dest}/${fname}")
    add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${VELMORA_STAGE}/${dest}"
        COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${out}"
        DEPENDS "${file}" VERBATIM)
    target_sources(${target} PRIVATE "${out}")
    install(FILES "${file}" DESTINATION "${dest}")
endfunction()

# Puts an executable target into the staging tree (bin/ or a private directory) and installs it there.
function(velmora_stage_program target dest)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VELMORA_STAGE}/${dest}")
    install(TARGETS ${target} RUNTIME DESTINATION "${dest}")
endfunction()

# Test services started by CTest fixtures, each on a private address under the build tree.
set(VELMORA_SERVICES_DIR "${CMAKE_BINARY_DIR}/test-services")
set(VELMORA_SERVICES_SCRIPT "${PROJECT_SOURCE_DIR}/tests/services/service.sh")

# velmora_add_test(NAME n SOURCES ... | SCRIPT file [ARGS ...]  LIBS ... LABEL unit|integration|e2e
#                  [SERVICES xvfb dbus pulse pipewire] [OWN_BUS] [OWN_X] [TIMEOUT s] [ENVIRONMENT K=V ...])
# Unit tests run offscreen with no services; tests that name services run through
# tests/services/with-services, which exports the addresses of exactly those services. OWN_BUS gives
# the test a session bus of its own instead of the shared one, so that tests owning players or bus
# names can run in parallel. OWN_X gives it an X server of its own: a test that grabs keys, owns a
# selection, starts a compositing manager or runs the whole program (which does all of these) must
# not share the X server with a test that can run beside it. SCRIPT runs a script of the source tree instead of a compiled test.
function(velmora_add_test)
    cmake_parse_arguments(ARG "OWN_BUS;OWN_X" "NAME;LABEL;TIMEOUT;SCRIPT" "SOURCES;LIBS;SERVICES;ENVIRONMENT;ARGS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(ARG_SCRIPT)
        set(program "${ARG_SCRIPT}")
    else()
        add_executable(${ARG_NAME} ${ARG_SOURCES})
        target_link_libraries(${ARG_NAME} PRIVATE velmora_testsupport ${ARG_LIBS})
        velmora_target_defaults(${ARG_NAME})
        velmora_use_pch(${ARG_NAME})
        set(program $<TARGET_FILE:${ARG_NAME}>)
    endif()
    set(runner "${PROJECT_SOURCE_DIR}/tests/services/with-services")
    set(runner_services ${ARG_SERVICES})
    if(ARG_OWN_BUS)
        list(APPEND runner_services own-bus)
    endif()
    if(ARG_OWN_X)
        list(APPEND runner_services own-x)
    endif()
    string(JOIN "," services ${runner_services})
    add_test(NAME ${ARG_NAME} COMMAND "${runner}" "${VELMORA_SERVICES_DIR}" "${services}" ${program} ${ARG_ARGS})
    set(env "VELMORA_STAGE=${VELMORA_STAGE}" "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" ${ARG_ENVIRONMENT})
    if(NOT ARG_SERVICES AND NOT ARG_OWN_BUS AND NOT ARG_OWN_X)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES
        LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
    if(ARG_SERVICES)
        set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED "${ARG_SERVICES}")
        set_property(GLOBAL APPEND PROPERTY VELMORA_USED_SERVICES ${ARG_SERVICES})
    endif()
endfunction()

# One CTest fixture per test service that some test names: CTest starts it once before the first
# such test and stops it after the last. `ctest -L unit` starts nothing. Call after all tests.
function(velmora_register_services)
    get_property(used GLOBAL PROPERTY VELMORA_USED_SERVICES)
    if(NOT used)
        return()
    endif()
    list(REMOVE_DUPLICATES used)
    foreach(service IN LISTS used)
        add_test(NAME service_${service}_start
            COMMAND "${VELMORA_SERVICES_SCRIPT}" start ${service} "${VELMORA_SERVICES_DIR}")
        add_test(NAME service_${service}_stop
            COMMAND "${VELMORA_SERVICES_SCRIPT}" stop ${service} "${VELMORA_SERVICES_DIR}")
        set_tests_properties(service_${service}_start PROPERTIES FIXTURES_SETUP ${service} LABELS services)
        set_tests_properties(service_${service}_stop PROPERTIES FIXTURES_CLEANUP ${service} LABELS services)
    endforeach()
endfunction()
