# Fails when a source outside the system halves of the platform layer (kelvo/platform/posix/,
# kelvo/platform/win32/) includes a header of one operating system, so that the library, the
# game and the examples build for every system the os contract has a half for. Exempt, since
# they only ever run on the system that builds them:
#   tests/  the Linux test programs: child processes, FIFOs, size limits, peer sockets;
#   bench/  the Linux benchmarks, which read their figures from /proc;
#   tools/output_file.h  the data tools' atomic output file; the tools run on the build host.
# ROOT is the tree to check.
file(GLOB_RECURSE sources ${ROOT}/kelvo/*.cpp ${ROOT}/kelvo/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.h
     ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h ${ROOT}/examples/*.c ${ROOT}/examples/*.cpp ${ROOT}/examples/*.h)
set(system_headers
  "unistd\\.h|fcntl\\.h|sys/[^>]*|dirent\\.h|pwd\\.h|grp\\.h|poll\\.h|netdb\\.h|arpa/[^>]*|netinet/[^>]*"
  "|signal\\.h|pthread\\.h|dlfcn\\.h|termios\\.h|spawn\\.h|syslog\\.h|libgen\\.h"
  "|[Ww]indows\\.h|[Ww]insock2?\\.h|[Ww][Ss]2tcpip\\.h|[Ww]in[a-z]*\\.h|[Ss]hl[Oo]bj\\.h|[Ss]hellapi\\.h"
  "|io\\.h|direct\\.h|process\\.h|fileapi\\.h|handleapi\\.h|synchapi\\.h|knownfolders\\.h")
string(CONCAT system_headers ${system_headers})
set(offenders "")
foreach(f ${sources})
  if(f MATCHES "/kelvo/platform/(posix|win32)/" OR f MATCHES "/tools/output_file\\.h$")
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*<(${system_headers})>")
  if(hits)
    list(APPEND offenders ${f})
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "System headers included outside kelvo/platform/posix/ and win32/: ${offenders}")
endif()
