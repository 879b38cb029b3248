# Lays out the demo installation: cmake -DDEMO_DIR=... -DSENTOR=... -DRUNTIME=... -DWEBSERVER=...
# -DNOTIFY=... [-DWINDOW_MODULE=...] -P LayOutDemo.cmake. Settings an operator saved in VoranX.ini
# are kept.
file(MAKE_DIRECTORY ${DEMO_DIR}/Log ${DEMO_DIR}/Dumps ${DEMO_DIR}/Project/Dumps)

function(install_program from name)
  file(COPY_FILE ${from} ${DEMO_DIR}/.${name}.new)
  file(RENAME ${DEMO_DIR}/.${name}.new ${DEMO_DIR}/${name})
endfunction()
install_program(${SENTOR} sentor)
# Earlier layouts named the program Sentor.
file(REMOVE ${DEMO_DIR}/Sentor)
if(WINDOW_MODULE)
  install_program(${WINDOW_MODULE} sentor-window.so)
endif()
install_program(${RUNTIME} VoranX.exe)
install_program(${WEBSERVER} WebServer.exe)
install_program(${NOTIFY} sentor-notify)

if(NOT EXISTS ${DEMO_DIR}/VoranX.ini)
  file(WRITE ${DEMO_DIR}/VoranX.ini
    "[WATCHDOG]\r\nEnable=1\r\nTimeout=10\r\nMemory Check=0\r\nMemory Threshold=90\r\n")
endif()
