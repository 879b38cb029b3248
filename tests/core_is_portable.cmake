# Fails when a source of the portable core includes an OS or toolkit header.
file(GLOB core_files ${ROOT}/app/*.h ${ROOT}/app/*.cpp ${ROOT}/ini/*.h ${ROOT}/ini/*.cpp
     ${ROOT}/log/*.h ${ROOT}/log/*.cpp ${ROOT}/report/*.h ${ROOT}/report/*.cpp
     ${ROOT}/text/*.h ${ROOT}/text/*.cpp
     ${ROOT}/watch/*.h ${ROOT}/watch/*.cpp ${ROOT}/ui/*.h ${ROOT}/ui/*.cpp ${ROOT}/platform/*.h)
set(bad "")
foreach(f ${core_files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${lines})
    if(line MATCHES "<(windows|winsock|unistd|fcntl|dirent|pthread|xcb/|X11/|Q[A-Za-z]+|sys/|afx|tchar|io\\.h|direct\\.h|signal|poll|dlfcn|spawn)")
      list(APPEND bad "${f}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "OS or toolkit headers in the core:\n${text}")
endif()
message(STATUS "core is portable")
