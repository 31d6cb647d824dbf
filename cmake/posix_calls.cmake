# The calls of the POSIX back end that POSIX does not give, or that only
# Linux gives (see src/platform/posix_calls.h): each is looked for here, and
# where the system lacks it the portable stand-in is built in its place.
# KONVTAL_PORTABLE_FALLBACKS builds every stand-in, so that they are built
# and tested on Linux too.

include(CheckCXXSourceCompiles)
include(CheckCXXSymbolExists)
include(CheckStructHasMember)

option(KONVTAL_PORTABLE_FALLBACKS
       "Build the POSIX back end with its portable stand-ins for the calls \
that only some systems have (Linux has them all)" OFF)

# konvtal_posix_calls(target): adds to `target` one implementation of each
# call, by the checks below.
function(konvtal_posix_calls target)
  set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_symbol_exists(F_OFD_SETLK fcntl.h KONVTAL_HAVE_OFD_LOCKS)
  check_cxx_symbol_exists(RENAME_NOREPLACE stdio.h KONVTAL_HAVE_RENAME_NOREPLACE)
  check_cxx_symbol_exists(renameat2 stdio.h KONVTAL_HAVE_RENAMEAT2)
  check_struct_has_member("struct stat" st_mtim sys/stat.h
                          KONVTAL_HAVE_STAT_MTIM LANGUAGE CXX)
  check_struct_has_member("struct stat" st_ctim sys/stat.h
                          KONVTAL_HAVE_STAT_CTIM LANGUAGE CXX)
  check_cxx_symbol_exists(O_TMPFILE fcntl.h KONVTAL_HAVE_O_TMPFILE)
  check_cxx_symbol_exists(MADV_HUGEPAGE sys/mman.h KONVTAL_HAVE_MADV_HUGEPAGE)
  check_struct_has_member("struct statfs" f_type sys/vfs.h
                          KONVTAL_HAVE_STATFS_TYPE LANGUAGE CXX)
  check_cxx_symbol_exists(STATX_MNT_ID sys/stat.h KONVTAL_HAVE_STATX_MNT_ID)
  # A symbol of the GNU linkers (ld, gold, lld), not of a header.
  check_cxx_source_compiles("
    extern \"C\" char __executable_start;
    int main() { return &__executable_start == nullptr; }"
    KONVTAL_HAVE_EXECUTABLE_START)
  check_cxx_symbol_exists(O_PATH fcntl.h KONVTAL_HAVE_O_PATH)
  # The numbers of the file systems, O_PATH with readlinkat on an empty
  # name, and /proc (its mountinfo among them) are Linux's own.
  set(linux OFF)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(linux ON)
  endif()

  # name of the choice, the system's call, its stand-in, whether it is there
  set(choices
    "lock|lock-ofd.cc|lock-flock.cc|${KONVTAL_HAVE_OFD_LOCKS}"
    "rename|rename_noreplace-renameat2.cc|rename_noreplace-none.cc|${KONVTAL_HAVE_RENAMEAT2}${KONVTAL_HAVE_RENAME_NOREPLACE}"
    "times|file_times-timespec.cc|file_times-seconds.cc|${KONVTAL_HAVE_STAT_MTIM}${KONVTAL_HAVE_STAT_CTIM}"
    "file system|file_system-linux.cc|file_system-unknown.cc|${KONVTAL_HAVE_STATFS_TYPE}${KONVTAL_HAVE_STATX_MNT_ID}${linux}"
    "path walk|path_walk-linux.cc|path_walk-portable.cc|${KONVTAL_HAVE_O_PATH}${linux}"
    "unnamed file|unnamed_file-tmpfile.cc|unnamed_file-none.cc|${KONVTAL_HAVE_O_TMPFILE}"
    "large pages|large_pages-madvise.cc|large_pages-none.cc|${KONVTAL_HAVE_MADV_HUGEPAGE}"
    "process image|process_image-linux.cc|process_image-dladdr.cc|${KONVTAL_HAVE_EXECUTABLE_START}${linux}")
  set(chosen "")
  foreach(choice IN LISTS choices)
    string(REPLACE "|" ";" choice "${choice}")
    list(GET choice 0 what)
    list(GET choice 1 system_call)
    list(GET choice 2 stand_in)
    list(GET choice 3 found)
    # Every check of the choice found what it looked for.
    string(REGEX MATCH "^(1|ON)+$" all_found "${found}")
    if(all_found AND NOT KONVTAL_PORTABLE_FALLBACKS)
      set(file ${system_call})
    else()
      set(file ${stand_in})
    endif()
    target_sources(${target} PRIVATE platform/${file})
    # glibc declares Linux's own calls, and dladdr's Dl_info, only to a
    # program that asks for them; other C libraries ignore the request.
    set_source_files_properties(platform/${file} PROPERTIES
                                COMPILE_DEFINITIONS _GNU_SOURCE)
    list(APPEND chosen "${what}: ${file}")
  endforeach()
  string(REPLACE ";" ", " chosen "${chosen}")
  message(STATUS "POSIX back end: ${chosen}")
  if(chosen MATCHES "dladdr")
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()
