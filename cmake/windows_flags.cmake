# Turns a target's include folders and definitions (FLAGS: one "-I<folder>" or "-D<definition>" a
# line, as the Linux build has them) into the response file RSP of the Windows syntax check.
# - 64-bit Windows through mingw-w64, with the C++ library headers CXX_INCLUDES in place of the
#   system's own.
# - /usr/include is dropped: the libraries' headers that live there come from SHIM instead.
# - Folders outside the repository and the build (Qt, QCoro) are system folders, as in the Linux
#   build, so their own warnings are not ours; ours fail the check, as they fail the Linux build.
# - Windows builds of Qt define UNICODE: the Win32 calls and types are then the UTF-16 ones.
file(STRINGS ${FLAGS} lines)
list(REMOVE_DUPLICATES lines)
set(out "--target=x86_64-w64-mingw32\n-std=c++20\n-nostdinc++\n")
foreach(folder IN LISTS CXX_INCLUDES)
  string(APPEND out "-isystem\n\"${folder}\"\n")
endforeach()
string(APPEND out "-DUNICODE\n-D_UNICODE\n")
# The Linux build's warnings (the top CMakeLists.txt), as errors.
string(APPEND out "-Wall\n-Wextra\n-Wshadow\n-Wsuggest-override\n-Wnon-virtual-dtor\n-Woverloaded-virtual\n")
string(APPEND out "-Wimplicit-fallthrough\n-Wextra-semi\n-Werror\n")
foreach(line IN LISTS lines)
  # Quoted, with quotes and backslashes escaped, as the compiler reads a response file.
  string(REPLACE "\\" "\\\\" quoted "${line}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  if(line MATCHES "^-I(.*)$")
    set(folder "${CMAKE_MATCH_1}")
    if(folder STREQUAL "/usr/include" OR folder STREQUAL "/usr/local/include")
      continue()
    endif()
    cmake_path(IS_PREFIX SOURCE_ROOT "${folder}" NORMALIZE in_source)
    cmake_path(IS_PREFIX BINARY_ROOT "${folder}" NORMALIZE in_build)
    string(REPLACE "\\" "\\\\" folder "${folder}")
    if(in_source OR in_build)
      string(APPEND out "\"-I${folder}\"\n")
    else()
      string(APPEND out "-isystem\n\"${folder}\"\n")
    endif()
  elseif(line MATCHES "^-D")
    string(APPEND out "\"${quoted}\"\n")
  endif()
endforeach()
string(APPEND out "-isystem\n\"${SHIM}\"\n")
file(WRITE ${RSP} "${out}")
