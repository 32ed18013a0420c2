# The Win32 program: runtime, window handlers, resources and kestrune.exe.

# Program texts are written in UTF-8 and stored as code page 936 bytes. The
# program is built without exceptions and RTTI; EXCEPTIONS turns both on for
# code that needs them (GoogleTest and what calls it).
function(kestrune_win32_flags target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXCEPTIONS" "" "")
  if(MSVC)
    target_compile_options(${target} PRIVATE /source-charset:utf-8 /execution-charset:.936)
    if(arg_EXCEPTIONS)
      target_compile_options(${target} PRIVATE /EHsc /GR)
    else()
      target_compile_options(${target} PRIVATE /GR- /EHs-c-)
      target_compile_definitions(${target} PRIVATE _HAS_EXCEPTIONS=0)
    endif()
  else()
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
    if(arg_EXCEPTIONS)
      target_compile_options(${target} PRIVATE -fexceptions -frtti -fasynchronous-unwind-tables)
    else()
      target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
    endif()
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections -Wall -Wextra)
  endif()
  target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endfunction()

# A test or benchmark program with the compiler's runtime linked in, so that
# it runs with nothing beside it (MSVC: CMAKE_MSVC_RUNTIME_LIBRARY does that).
function(kestrune_static_program target)
  if(NOT MSVC)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# Cross-built programs run under Wine (the toolchain's emulator), which shows
# the Unix root as drive Z:. On Windows itself they run directly.
set(KESTRUNE_UNDER_WINE OFF)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 KESTRUNE_EMULATOR)
  get_filename_component(KESTRUNE_EMULATOR ${KESTRUNE_EMULATOR} NAME)
  if(KESTRUNE_EMULATOR MATCHES "^wine")
    set(KESTRUNE_UNDER_WINE ON)
  endif()
endif()

# MSVC: the resource script embeds the program's manifest, so the linker
# must not add one of its own (programs without the script then have none,
# as in the MinGW-w64 build).
if(MSVC)
  add_link_options(/MANIFEST:NO)
endif()

kestrune_win32_flags(kestrune_core)

# shell32 is loaded on first use (browsing, a drop), not at start-up.
if(MSVC)
  set(KESTRUNE_SHELL32 shell32 delayimp)
  add_link_options(/DELAYLOAD:shell32.dll)
else()
  find_program(KESTRUNE_DLLTOOL NAMES ${TOOLCHAIN_PREFIX}-dlltool dlltool REQUIRED)
  set(KESTRUNE_SHELL32_DELAYED ${CMAKE_BINARY_DIR}/libshell32_delayed.a)
  add_custom_command(OUTPUT ${KESTRUNE_SHELL32_DELAYED}
    COMMAND ${KESTRUNE_DLLTOOL} --input-def ${CMAKE_CURRENT_SOURCE_DIR}/cmake/shell32-delayed.def
      --dllname shell32.dll --output-delaylib ${KESTRUNE_SHELL32_DELAYED}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/shell32-delayed.def VERBATIM)
  add_custom_target(kestrune_shell32_delayed_lib DEPENDS ${KESTRUNE_SHELL32_DELAYED})
  add_library(kestrune_shell32_delayed STATIC IMPORTED)
  set_target_properties(kestrune_shell32_delayed PROPERTIES IMPORTED_LOCATION ${KESTRUNE_SHELL32_DELAYED})
  add_dependencies(kestrune_shell32_delayed kestrune_shell32_delayed_lib)
  set(KESTRUNE_SHELL32 kestrune_shell32_delayed delayimp)
endif()

# The runtime names nothing of the program: the program hands it its handler
# table and its entry (runtime::RunApplication).
file(GLOB KESTRUNE_RUNTIME_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/runtime/*.cpp)
add_library(kestrune_runtime STATIC ${KESTRUNE_RUNTIME_SOURCES})
set(KESTRUNE_RUNTIME_LIBRARIES kestrune_core ole32 ${KESTRUNE_SHELL32} comctl32 uuid gdi32 user32 kernel32)
target_link_libraries(kestrune_runtime PUBLIC ${KESTRUNE_RUNTIME_LIBRARIES})
kestrune_win32_flags(kestrune_runtime)

# The window's handlers. Linked with the runtime by whoever uses them: the
# exe with the plain runtime, the tests with the one that has test hooks.
file(GLOB KESTRUNE_WINDOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/conceal_window/*.cpp)
add_library(kestrune_window STATIC ${KESTRUNE_WINDOW_SOURCES})
target_link_libraries(kestrune_window PUBLIC kestrune_core)
kestrune_win32_flags(kestrune_window)

# The resource script and everything it pulls in.
set(KESTRUNE_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resources/kestrune.rc)
set_source_files_properties(${KESTRUNE_RESOURCES} PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/resources/start_window.def;${CMAKE_CURRENT_SOURCE_DIR}/resources/window.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/default.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/kestrune.manifest")

# WinMain and the program's entry: tests bring their own main.
add_executable(kestrune WIN32 app/main.cpp ${KESTRUNE_RESOURCES})
target_link_libraries(kestrune PRIVATE kestrune_window kestrune_runtime)
kestrune_win32_flags(kestrune)
set_target_properties(kestrune PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(NOT MSVC)
  # Statically linked: the exe imports only system DLLs.
  target_link_options(kestrune PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s)
endif()

# The same runtime with its test hooks, for the test programs only.
if(KESTRUNE_TESTS)
  add_library(kestrune_runtime_testing STATIC ${KESTRUNE_RUNTIME_SOURCES})
  target_link_libraries(kestrune_runtime_testing PUBLIC ${KESTRUNE_RUNTIME_LIBRARIES})
  target_compile_definitions(kestrune_runtime_testing PUBLIC KESTRUNE_TESTING)
  kestrune_win32_flags(kestrune_runtime_testing)
endif()

if(KESTRUNE_TESTS AND CMAKE_OBJDUMP)
  add_test(NAME exe.imports_only_system_dlls
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:kestrune> -DOBJDUMP=${CMAKE_OBJDUMP}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/exe_imports.cmake)
endif()
