# The Win32 program: runtime, window handlers, resources and kestrune.exe.

# Program texts are written in UTF-8 and stored as code page 936 bytes.
function(kestrune_win32_flags target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /source-charset:utf-8 /execution-charset:.936 /GR- /EHs-c-)
    target_compile_definitions(${target} PRIVATE _HAS_EXCEPTIONS=0)
  else()
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK
      -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections
      -Wall -Wextra)
  endif()
  target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endfunction()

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
