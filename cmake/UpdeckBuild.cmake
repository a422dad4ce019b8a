# Compiler settings shared by every target of the project.

# The version: set once, by project(); four parts (missing ones are 0) for the version
# resources and records, and a generated header for the programs' --version and about box.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(UPDECK_VERSION_${part} "${PROJECT_VERSION_${part}}")
  if(UPDECK_VERSION_${part} STREQUAL "")
    set(UPDECK_VERSION_${part} 0)
  endif()
  if(UPDECK_VERSION_${part} GREATER 65535)
    message(FATAL_ERROR "a version part is a 16-bit number: ${PROJECT_VERSION}")
  endif()
endforeach()
set(UPDECK_VERSION "${UPDECK_VERSION_MAJOR}.${UPDECK_VERSION_MINOR}.${UPDECK_VERSION_PATCH}.${UPDECK_VERSION_TWEAK}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/UpdeckVersion.h.in ${PROJECT_BINARY_DIR}/generated/UpdeckVersion.h @ONLY)
add_library(updeck_version INTERFACE)
target_include_directories(updeck_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

add_compile_options(-Wall -Wextra)
if(UPDECK_WERROR)
  add_compile_options(-Werror)
endif()

if(WIN32)
  set(UPDECK_LIBRARY_SUFFIX ".dll")
  # Unicode Win32 API; no min/max macros; Windows 7 and later.
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # Everything static: the programs and the plug-in run with no runtime DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  set(UPDECK_LIBRARY_SUFFIX ".so")
  # A plug-in module must really go away at dlclose (unique symbols would pin it).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-gnu-unique)
  endif()
endif()

if(UPDECK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzzing tree (clang): every library instrumented for libFuzzer's coverage and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz targets link libFuzzer itself.
if(UPDECK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR WIN32)
    message(FATAL_ERROR "UPDECK_FUZZ needs clang on Linux: CC=clang CXX=clang++ (see scripts/fuzz.sh)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# updeck_module(<name> <sources...>): a plug-in module loaded by file search, so it carries
# no "lib" prefix: Zorlet.so / Zorlet.dll.
function(updeck_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${UPDECK_LIBRARY_SUFFIX}")
  if(NOT WIN32)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# updeck_test(<name> <sources...> LIBS <libs...>): one googletest executable registered as one
# ctest test. Under Wine the whole executable runs in one Wine process (set as the
# CMAKE_CROSSCOMPILING_EMULATOR by the toolchain file).
function(updeck_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} updeck_gtest)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
