# The Windows syntax check: every file of src/ and host/ that a Windows build compiles is compiled
# here too, for 64-bit Windows, against the same Qt headers, syntax only (no object, no link). It is
# what keeps the Windows branches of the platform seam, the moc output and the QML type registrations
# compiling while the application is built and run on Linux. Linking would need a Windows build of
# Qt, which this build does not have.
#
# The compiler is clang 19, as for Linux, with the same warnings as errors, targeting mingw-w64: the
# Windows headers are mingw-w64's and the C++ library is that of its g++ with POSIX threads (the one
# with std::thread and std::mutex, as a Windows toolchain has them). Not g++ itself: g++ 12 rejects
# some of the coroutines here that clang and newer compilers take.
#
# The files are compiled as the Linux build compiles them: in batches of eight (VARNEL_UNITY), each
# library's with a precompiled header. Each batch is one build step of the target windows_syntax,
# with its headers as dependencies, so a second run checks only what changed. make check builds it; the ctest test windows_syntax runs it too, and reports itself
# as skipped where mingw-w64 or clang 19 is missing (or in a sanitizer build, where it adds nothing).

find_program(VARNEL_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(VARNEL_WINDOWS_CLANG NAMES clang++-19)
set(VARNEL_WINDOWS_SYNTAX OFF)
if(EXISTS "${VARNEL_MINGW_CXX}" AND EXISTS "${VARNEL_WINDOWS_CLANG}" AND NOT VARNEL_SANITIZE)
  # g++'s own folder holds its C++ library's headers.
  execute_process(COMMAND ${VARNEL_MINGW_CXX} -print-libgcc-file-name
    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE libgcc_result)
  get_filename_component(gcc_dir "${libgcc}" DIRECTORY)
  set(VARNEL_MINGW_CXX_INCLUDES ${gcc_dir}/include/c++ ${gcc_dir}/include/c++/x86_64-w64-mingw32
    ${gcc_dir}/include/c++/backward)
  if(libgcc_result EQUAL 0 AND EXISTS ${gcc_dir}/include/c++/vector)
    set(VARNEL_WINDOWS_SYNTAX ON)
  endif()
endif()
set(VARNEL_WINDOWS_SYNTAX_DIR ${CMAKE_BINARY_DIR}/windows-syntax)
add_custom_target(windows_syntax)

if(VARNEL_WINDOWS_SYNTAX)
  # The headers of the libraries that live in /usr/include. The folder itself cannot go on the cross
  # compiler's path: its C library headers would hide the Windows ones.
  set(shim ${VARNEL_WINDOWS_SYNTAX_DIR}/include)
  file(MAKE_DIRECTORY ${shim})
  find_path(VARNEL_NLOHMANN_INCLUDE nlohmann/json.hpp)
  find_path(VARNEL_SQLITE_INCLUDE sqlite3.h)
  find_path(VARNEL_MD4C_INCLUDE md4c.h HINTS ${MD4C_INCLUDE_DIRS})
  file(CREATE_LINK ${VARNEL_NLOHMANN_INCLUDE}/nlohmann ${shim}/nlohmann SYMBOLIC)
  file(CREATE_LINK ${VARNEL_SQLITE_INCLUDE}/sqlite3.h ${shim}/sqlite3.h SYMBOLIC)
  file(CREATE_LINK ${VARNEL_MD4C_INCLUDE}/md4c.h ${shim}/md4c.h SYMBOLIC)
endif()

# Checks files as a Windows build compiles them. TARGET: a target of this build, whose include
# folders, definitions (its own and those of what it links), precompiled headers and moc output are
# taken; or NAME with INCLUDES and DEFINITIONS, for files that only the cross compiler builds (the
# host's Win32 layer). SOURCES: the files as the target lists them for Windows (headers are skipped:
# they are checked where they are included). GENERATED: files the target's build writes, checked
# once that build has run.
function(varnel_windows_syntax)
  cmake_parse_arguments(CHECK "" "TARGET;NAME" "SOURCES;GENERATED;INCLUDES;DEFINITIONS" ${ARGN})
  if(NOT VARNEL_WINDOWS_SYNTAX)
    return()
  endif()
  set(generated ${CHECK_GENERATED})
  set(headers)
  if(CHECK_TARGET)
    set(name ${CHECK_TARGET})
    # Its include folders hold the moc output's folder already.
    set(includes "$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>")
    set(definitions "$<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>")
    get_target_property(automoc ${name} AUTOMOC)
    get_target_property(binary_dir ${name} BINARY_DIR)
    if(automoc)
      list(APPEND generated ${binary_dir}/${name}_autogen/mocs_compilation.cpp)
    endif()
    get_target_property(headers ${name} PRECOMPILE_HEADERS)
  else()
    set(name ${CHECK_NAME})
    set(includes "${CHECK_INCLUDES}")
    set(definitions "${CHECK_DEFINITIONS}")
  endif()

  set(dir ${VARNEL_WINDOWS_SYNTAX_DIR}/${name})
  file(GENERATE OUTPUT ${dir}/flags.txt CONTENT
    "$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>\n>$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>\n>")
  add_custom_command(OUTPUT ${dir}/flags.rsp
    COMMAND ${CMAKE_COMMAND} -DFLAGS=${dir}/flags.txt -DRSP=${dir}/flags.rsp
      "-DCXX_INCLUDES=${VARNEL_MINGW_CXX_INCLUDES}" -DSHIM=${VARNEL_WINDOWS_SYNTAX_DIR}/include
      -DSOURCE_ROOT=${PROJECT_SOURCE_DIR} -DBINARY_ROOT=${CMAKE_BINARY_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/windows_flags.cmake
    DEPENDS ${dir}/flags.txt ${PROJECT_SOURCE_DIR}/cmake/windows_flags.cmake
    COMMENT "Windows syntax: the flags of ${name}"
    VERBATIM)

  set(pch_args)
  set(pch_file)
  if(headers)
    list(JOIN headers "\n#include " pch_includes)
    file(GENERATE OUTPUT ${dir}/pch.h CONTENT "#include ${pch_includes}\n")
    set(pch_file ${dir}/pch.h.pch)
    add_custom_command(OUTPUT ${pch_file}
      COMMAND ${VARNEL_WINDOWS_CLANG} @${dir}/flags.rsp -x c++-header ${dir}/pch.h -o ${pch_file}
        -MD -MF ${pch_file}.d -MT ${pch_file}
      DEPENDS ${dir}/pch.h ${dir}/flags.rsp
      DEPFILE ${pch_file}.d
      COMMENT "Windows syntax: the precompiled headers of ${name}"
      VERBATIM)
    set(pch_args -include-pch ${pch_file})
  endif()

  # What one compile takes: a generated file alone; a batch of the target's own files, as the Linux
  # build batches them (VARNEL_UNITY), or each file alone.
  set(steps)
  set(batch)
  set(batch_size 1)
  if(VARNEL_UNITY)
    set(batch_size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
  endif()
  foreach(source IN LISTS CHECK_SOURCES)
    if(source MATCHES "\\.(cpp|cxx|cc)$")
      cmake_path(ABSOLUTE_PATH source NORMALIZE)
      list(APPEND batch ${source})
      list(LENGTH batch count)
      if(count EQUAL batch_size)
        list(JOIN batch "|" joined)
        list(APPEND steps ${joined})
        set(batch)
      endif()
    endif()
  endforeach()
  if(batch)
    list(JOIN batch "|" joined)
    list(APPEND steps ${joined})
  endif()

  set(stamps)
  set(number 0)
  foreach(step IN LISTS steps generated)
    string(REPLACE "|" ";" files "${step}")
    list(LENGTH files count)
    if(step IN_LIST generated)
      cmake_path(RELATIVE_PATH step BASE_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_VARIABLE shown)
      set(stamp ${dir}/${shown}.ok)
      set(compiled ${step})
      set(inputs)
    elseif(count EQUAL 1)
      cmake_path(RELATIVE_PATH step BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE shown)
      set(stamp ${dir}/${shown}.ok)
      set(compiled ${step})
      set(inputs ${step})
    else()
      math(EXPR number "${number} + 1")
      set(shown)
      set(content)
      foreach(file IN LISTS files)
        cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
        list(APPEND shown ${relative})
        string(APPEND content "#include \"${file}\"\n")
      endforeach()
      list(JOIN shown " " shown)
      set(compiled ${dir}/batch_${number}.cxx)
      file(GENERATE OUTPUT ${compiled} CONTENT "${content}")
      set(stamp ${compiled}.ok)
      set(inputs ${compiled} ${files})
    endif()
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${VARNEL_WINDOWS_CLANG} @${dir}/flags.rsp ${pch_args} -fsyntax-only
        -MD -MF ${stamp}.d -MT ${stamp} ${compiled}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${inputs} ${dir}/flags.rsp ${pch_file}
      DEPFILE ${stamp}.d
      COMMENT "Windows syntax: ${shown}"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(windows_syntax_${name} DEPENDS ${stamps})
  if(CHECK_TARGET)
    # The moc output and the registrations are written by the target's own build.
    add_dependencies(windows_syntax_${name} ${name})
  endif()
  add_dependencies(windows_syntax windows_syntax_${name})
endfunction()
