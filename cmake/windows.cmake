# The Windows build (cross-compiled, see scripts/build-windows.sh): what it
# takes from the host and how its tests run.

# The windowed programs (game, launcher) need the Win32 window backend; until
# kiln/platform/win32/window.cpp exists only worldgen, sq and the
# window-less tests are built.
if(EXISTS ${CMAKE_SOURCE_DIR}/kiln/platform/win32/window.cpp)
  set(VALDRUNE_WINDOWED_PROGRAMS ON)
else()
  set(VALDRUNE_WINDOWED_PROGRAMS OFF)
  message(STATUS "Windows build: no Win32 window backend yet, game and launcher are not built")
endif()

# The data files made by build-time tools (font, icon, shader cache,
# textures) come from the native Linux build: the tools run on the host.
set(VALDRUNE_HOST_BIN_DIR ${CMAKE_SOURCE_DIR}/build/bin CACHE PATH
    "bin folder of the native build whose generated data files are copied beside the .exe files")

# stb_image_write from Debian's libstb-dev, without the rest of /usr/include:
# a link to its folder keeps the <stb/...> include form.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/stb_include)
if(NOT EXISTS ${CMAKE_BINARY_DIR}/stb_include/stb)
  file(CREATE_LINK /usr/include/stb ${CMAKE_BINARY_DIR}/stb_include/stb SYMBOLIC)
endif()
add_library(stb_headers INTERFACE)
target_include_directories(stb_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/stb_include)

# GoogleTest from Debian's source package, built with the cross compiler.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Each test program is one CTest entry run whole under Wine (the toolchain's
# emulator): listing and starting every test case in its own Wine process
# would cost a second or more each. The test folders' calls keep working.
# The test programs are kept out of bin/, which is the folder players copy.
function(gtest_discover_tests target)
  cmake_parse_arguments(_gt "" "" "PROPERTIES" ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
  add_test(NAME ${target} COMMAND ${target})
  set(_props TIMEOUT 900)
  set(_env "VALDRUNE_NO_MESSAGEBOX=1")
  if(_gt_PROPERTIES)
    # Keep the test folders' environment settings; their per-case time
    # limits do not fit a whole program.
    list(LENGTH _gt_PROPERTIES _n)
    math(EXPR _last "${_n} - 1")
    foreach(_i RANGE 0 ${_last} 2)
      math(EXPR _j "${_i} + 1")
      list(GET _gt_PROPERTIES ${_i} _key)
      list(GET _gt_PROPERTIES ${_j} _value)
      if(_key STREQUAL "ENVIRONMENT")
        list(APPEND _env ${_value})
      endif()
    endforeach()
  endif()
  set_tests_properties(${target} PROPERTIES ${_props} ENVIRONMENT "${_env}" LABELS windows)
endfunction()

# The window-less unit tests: world, script interpreter, GUI and layout,
# containers and streams, settings and path rules.
macro(valdrune_add_windows_tests)
  foreach(_dir libs world squirrel gui win32 win32_window e2e_wine)
    add_subdirectory(tests/${_dir})
  endforeach()
  # The launcher's screen and software renderer, once the launcher is built.
  if(VALDRUNE_WINDOWED_PROGRAMS)
    add_subdirectory(tests/launcher)
  endif()
endmacro()
