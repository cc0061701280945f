# Installation: the programs keep the layout of the build's bin/ folder, since
# each finds its device programs, platform catalogue, profiles and images
# relative to its own location:
#   <prefix>/lib/kinglet/bin/      kingletpc, kinglet, kinglet-emulator, arch/,
#                                  platforms/, profiles/, rom/, device/, device-libraries/
#   <prefix>/lib/kinglet/lib/      the emulated device's shared libraries
#   <prefix>/lib/kinglet/images/   the device images and their PDBs
#   <prefix>/bin/                  links to the three programs
# plus the desktop entry, icons, manual pages and shell completion under share/.
include(GNUInstallDirs)

set(KINGLET_INSTALL_ROOT lib/kinglet)
set(KINGLET_PROGRAMS kingletpc kinglet kinglet-emulator)

foreach(program ${KINGLET_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${KINGLET_INSTALL_ROOT}/bin COMPONENT kinglet)
    install(CODE "
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK ../${KINGLET_INSTALL_ROOT}/bin/${program}
           \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)"
      COMPONENT kinglet)
  endif()
endforeach()

# The emulator links the device's libraries, installed beside it in lib/. The
# build tree lays them out the same way, so the build uses that path too: a
# build path that install rewrites would be padded with an empty entry, and an
# empty entry makes the loader search the current folder.
if(TARGET kinglet-emulator)
  set_target_properties(kinglet-emulator PROPERTIES INSTALL_RPATH "$ORIGIN/../lib"
                                                    BUILD_WITH_INSTALL_RPATH ON)
endif()
foreach(library kinglet_device kinglet_platman_device)
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${KINGLET_INSTALL_ROOT}/lib COMPONENT kinglet)
  endif()
endforeach()

# The built programs and the libraries installed with them search no empty
# folder (the current one) for their libraries.
set(kinglet_checked_files)
foreach(target ${KINGLET_PROGRAMS} kinglet_device kinglet_platman_device)
  if(TARGET ${target})
    list(APPEND kinglet_checked_files $<TARGET_FILE:${target}>)
  endif()
endforeach()
add_test(NAME kinglet_library_paths_name_no_empty_folder
  COMMAND ${CMAKE_COMMAND} "-DFILES=${kinglet_checked_files}"
          -P ${CMAKE_SOURCE_DIR}/cmake/library_path_check.cmake)

# The runtime folders the build lays out beside the programs (device programs
# are MODULE libraries copied there by their own rules).
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/arch ${CMAKE_BINARY_DIR}/bin/platforms
                  ${CMAKE_BINARY_DIR}/bin/profiles ${CMAKE_BINARY_DIR}/bin/rom
                  ${CMAKE_BINARY_DIR}/bin/device ${CMAKE_BINARY_DIR}/bin/device-libraries
        DESTINATION ${KINGLET_INSTALL_ROOT}/bin USE_SOURCE_PERMISSIONS OPTIONAL COMPONENT kinglet)
if(DEFINED KINGLET_IMAGES_DIR)
  install(DIRECTORY ${KINGLET_IMAGES_DIR}/ DESTINATION ${KINGLET_INSTALL_ROOT}/images
          OPTIONAL COMPONENT kinglet)
endif()

# Desktop entry and icons.
set(share ${CMAKE_SOURCE_DIR}/desktop/monitor/share)
install(FILES ${share}/kinglet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT kinglet)
install(FILES ${share}/kinglet.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT kinglet)
find_program(KINGLET_CONVERT convert)
set(icon_outputs "")
if(KINGLET_CONVERT)
  foreach(size 16 24 32 48 64 128 256)
    set(icon ${CMAKE_BINARY_DIR}/share/icons/${size}/kinglet.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/icons/${size}
      COMMAND ${CMAKE_SOURCE_DIR}/desktop/monitor/share/draw_icon.sh ${KINGLET_CONVERT} ${size} ${icon}
      DEPENDS ${CMAKE_SOURCE_DIR}/desktop/monitor/share/draw_icon.sh
      COMMENT "Drawing the ${size} pixel application icon")
    list(APPEND icon_outputs ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT kinglet)
  endforeach()
endif()

# Manual pages made from the programs' own --help.
find_program(KINGLET_HELP2MAN help2man)
set(man_outputs "")
if(KINGLET_HELP2MAN)
  set(kinglet_name "look inside a Windows CE device from the terminal")
  set(kinglet-emulator_name "an emulated Windows CE device")
  foreach(program kinglet kinglet-emulator)
    if(TARGET ${program})
      set(page ${CMAKE_BINARY_DIR}/share/man/${program}.1.gz)
      add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man
        COMMAND ${KINGLET_HELP2MAN} --no-info --no-discard-stderr
                --version-string=${PROJECT_VERSION} --name=${${program}_name}
                --output=${CMAKE_BINARY_DIR}/share/man/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/share/man/${program}.1
        DEPENDS ${program}
        COMMENT "Writing the manual page of ${program}")
      list(APPEND man_outputs ${page})
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT kinglet)
    endif()
  endforeach()
endif()
add_custom_target(kinglet_share ALL DEPENDS ${icon_outputs} ${man_outputs})

install(FILES ${CMAKE_SOURCE_DIR}/cli/completion/kinglet
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT kinglet)

# A Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME kinglet)
set(CPACK_PACKAGE_VENDOR "Kinglet")
set(CPACK_PACKAGE_CONTACT "Kinglet developers <kinglet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Looks inside Windows CE 4.x and 5.0 devices: processes, threads, modules, heaps, memory")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL kinglet)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies are computed from the installed programs by dpkg-shlibdeps;
# the emulated device's own libraries are found in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
