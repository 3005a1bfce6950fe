# Helpers shared by every CMakeLists.txt of the tree.

include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)

# Sources of a target: the .cpp files of the given folders (not recursive), found anew
# when files are added.
function(tomelo_sources out)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# tomelo_library(NAME SHARED|MODULE DIRS d... [LIBS l...] [PKGS p...] [VERSION_RC file.rc])
# A shared library or loadable module built from the .cpp files of DIRS, with the
# repository root on its include path. It carries the program's version block, or the
# one of VERSION_RC when the module needs its own.
function(tomelo_library name kind)
  cmake_parse_arguments(A "" "VERSION_RC" "DIRS;LIBS;PKGS;SOURCES" ${ARGN})
  tomelo_sources(src ${A_DIRS})
  list(APPEND src ${A_SOURCES})
  add_library(${name} ${kind} ${src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
  foreach(p IN LISTS A_PKGS)
    string(MAKE_C_IDENTIFIER ${p} id)
    pkg_check_modules(PKG_${id} REQUIRED IMPORTED_TARGET ${p})
    target_link_libraries(${name} PUBLIC PkgConfig::PKG_${id})
  endforeach()
  if(kind STREQUAL "MODULE")
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  endif()
  if(A_VERSION_RC)
    tomelo_embed_resources(${name} ${A_VERSION_RC})
  else()
    tomelo_version_block(${name})
  endif()
endfunction()

# tomelo_com_server(NAME DIRS d... [LIBS l...] [PKGS p...] [SOURCES s...] [VERSION_RC file.rc])
# An in-process COM server: a loadable module linked with PlatformCom that shows only what it exports
# (its STDAPI entry points), so that its globals (its _Module), inline functions and template instances
# stay its own and are never bound to another module's of the same name, as a DLL's are on Windows.
function(tomelo_com_server name)
  cmake_parse_arguments(A "" "VERSION_RC" "DIRS;LIBS;PKGS;SOURCES" ${ARGN})
  set(version)
  if(A_VERSION_RC)
    set(version VERSION_RC ${A_VERSION_RC})
  endif()
  tomelo_library(${name} MODULE DIRS ${A_DIRS} LIBS PlatformCom ${A_LIBS} PKGS ${A_PKGS} SOURCES ${A_SOURCES} ${version})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# tomelo_test(NAME [DIRS d...] [SOURCES s...] [LIBS l...])
# A GoogleTest program registered with ctest; every test runs with HOME, XDG folders,
# TMPDIR and TOMELO_HOME pointing into a fresh temporary folder (tests/support). Test
# programs carry the program's version block, as the program does.
function(tomelo_test name)
  cmake_parse_arguments(A "" "" "DIRS;SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT A_DIRS AND NOT A_SOURCES)
    file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(A_DIRS ${here})
  endif()
  tomelo_sources(src ${A_DIRS})
  list(APPEND src ${A_SOURCES})
  add_executable(${name} ${src})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} TomeloTestMain GTest::gtest GTest::gmock)
  tomelo_version_block(${name})
  # Test programs find the program's libraries in build/bin.
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${TOMELO_BIN}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       # One value per property: discovery splits a list into separate arguments.
                       PROPERTIES ENVIRONMENT "TOMELO_BIN=${TOMELO_BIN}"
                                  ENVIRONMENT_MODIFICATION "TOMELO_SOURCE=set:${CMAKE_SOURCE_DIR}" ${A_PROPERTIES})
endfunction()

# tomelo_bench(NAME SOURCES s... [LIBS l...]): a Google Benchmark program, never run by ctest.
function(tomelo_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                                           BUILD_RPATH "${TOMELO_BIN}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()
