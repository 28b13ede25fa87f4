# The installed layout (cmake --install, and the Debian package built by
# cpack). The client's own read-only files sit together in its application
# folder, which carries no portable marker: an installed client keeps its
# settings and downloaded skins in the user's folders and never writes
# under the prefix. The local service and its sample skins come along, so
# that the package works on its own.
include(GNUInstallDirs)
set(LUMO_INSTALL_APP_DIR ${CMAKE_INSTALL_LIBEXECDIR}/lumo)

install(TARGETS lumo lumo-service lumo-webengine
        RUNTIME DESTINATION ${LUMO_INSTALL_APP_DIR}
        LIBRARY DESTINATION ${LUMO_INSTALL_APP_DIR})
install(FILES ${LUMO_APP_DIR}/info.txt ${LUMO_APP_DIR}/history.txt
        DESTINATION ${LUMO_INSTALL_APP_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/loading.html ${CMAKE_SOURCE_DIR}/res/loading.jpg
        DESTINATION ${LUMO_INSTALL_APP_DIR}/res)
install(DIRECTORY ${CMAKE_BINARY_DIR}/skins-sample/ DESTINATION ${LUMO_INSTALL_APP_DIR}/skins-sample)

# bin/ links to the programs in the application folder, which find their
# files beside themselves.
file(RELATIVE_PATH LUMO_BIN_TO_APP /${CMAKE_INSTALL_BINDIR} /${LUMO_INSTALL_APP_DIR})
foreach(program lumo lumo-service)
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(CREATE_LINK ${LUMO_BIN_TO_APP}/${program}
             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/app/lumo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres list.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/invalid.lumo.Lumo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/app/lumo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/app/lumo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

# Manual pages and the Debian changelog, compressed as Debian wants them.
find_program(GZIP gzip REQUIRED)
set(LUMO_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(packaging_outputs)
foreach(entry lumo.1:lumo.1.gz lumo-service.1:lumo-service.1.gz changelog:changelog.gz)
    string(REPLACE ":" ";" pair ${entry})
    list(GET pair 0 source)
    list(GET pair 1 output)
    add_custom_command(
        OUTPUT ${LUMO_PACKAGING_DIR}/${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_PACKAGING_DIR}
        COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/${source} > ${LUMO_PACKAGING_DIR}/${output}
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${source}
        VERBATIM)
    list(APPEND packaging_outputs ${LUMO_PACKAGING_DIR}/${output})
endforeach()
add_custom_target(lumo_packaging_files ALL DEPENDS ${packaging_outputs})
install(FILES ${LUMO_PACKAGING_DIR}/lumo.1.gz ${LUMO_PACKAGING_DIR}/lumo-service.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${LUMO_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumo)

# The system service where systemd runs: a socket on the address and port
# of LUMO_BASE_URL, and the service it starts, made from the templates in
# packaging/systemd. Only a loopback service address gets them: the local
# service serves this computer only. The programs' paths depend on the
# prefix, known when installing.
string(REGEX MATCH "^http://(\\[[^]/]+\\]|[^:/]+)(:([0-9]+))?/" LUMO_BASE_URL_MATCH "${LUMO_BASE_URL}")
set(LUMO_SERVICE_HOST "${CMAKE_MATCH_1}")
set(LUMO_SERVICE_PORT "${CMAKE_MATCH_3}")
if(LUMO_SERVICE_PORT STREQUAL "")
    set(LUMO_SERVICE_PORT 80)
endif()
string(TOLOWER "${LUMO_SERVICE_HOST}" LUMO_SERVICE_HOST)
if(LUMO_SERVICE_HOST STREQUAL "localhost")
    set(LUMO_SERVICE_HOST 127.0.0.1)
endif()
if(LUMO_SERVICE_HOST MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$" OR LUMO_SERVICE_HOST STREQUAL "[::1]")
    set(LUMO_SERVICE_LISTEN "${LUMO_SERVICE_HOST}:${LUMO_SERVICE_PORT}")
    set(LUMO_SYSTEMD_DIR ${LUMO_PACKAGING_DIR}/systemd)
    set(LUMO_SERVICE_PROGRAM "@prefix@/${LUMO_INSTALL_APP_DIR}/lumo-service")
    set(LUMO_SERVICE_SKINS "@prefix@/${LUMO_INSTALL_APP_DIR}/skins-sample")
    foreach(unit lumo-service.socket lumo-service.service)
        configure_file(${CMAKE_SOURCE_DIR}/packaging/systemd/${unit}.in ${LUMO_SYSTEMD_DIR}/${unit} @ONLY)
        install(CODE "
            file(READ \"${LUMO_SYSTEMD_DIR}/${unit}\" unit)
            string(REPLACE \"@prefix@\" \"\${CMAKE_INSTALL_PREFIX}\" unit \"\${unit}\")
            file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${unit}\" \"\${unit}\")")
    endforeach()
    # The package's maintainer scripts enable, start, stop and disable the
    # socket (cpack, CMakeLists.txt).
    set(LUMO_MAINTAINER_SCRIPTS)
    foreach(script postinst prerm postrm)
        list(APPEND LUMO_MAINTAINER_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/systemd/${script})
    endforeach()
endif()
