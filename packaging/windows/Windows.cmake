# Windows: Sentor.exe, sentor-notify.exe and sentor-report.exe go into the runtime's folder itself, the folder Sentor
# supervises. The zip holds them at its top (target package); the MSI installs them and a
# Start-menu shortcut (target msi, with wixl).
install(TARGETS Sentor sentor-notify sentor-report RUNTIME DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Sentor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Sentor-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

find_program(SENTOR_WIXL wixl)
if(NOT SENTOR_WIXL)
  message(STATUS "wixl not found: no MSI")
  return()
endif()
set(stage ${CMAKE_BINARY_DIR}/msi-stage)
set(SENTOR_MSI ${CMAKE_BINARY_DIR}/Sentor-${PROJECT_VERSION}-win64.msi CACHE INTERNAL "")
add_custom_command(OUTPUT ${SENTOR_MSI}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${stage} --strip
  # wixl takes the files from the folder it runs in.
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${SENTOR_WIXL} --arch x64 -D Version=${PROJECT_VERSION}
          -o ${SENTOR_MSI} ${CMAKE_CURRENT_LIST_DIR}/Sentor.wxs
  DEPENDS Sentor sentor-notify sentor-report ${CMAKE_CURRENT_LIST_DIR}/Sentor.wxs
  COMMENT "Making the MSI with wixl")
add_custom_target(msi ALL DEPENDS ${SENTOR_MSI})
