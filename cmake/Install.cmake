# Installation (cmake --install) in the GNU layout, and the Debian package (cpack -G DEB).
# The helper programs live in a private program folder below the prefix; the programs find it
# relative to themselves, so an install runs from wherever it lands (DESTDIR or prefix).
include(GNUInstallDirs)
set(ZT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/slidewright)

set(ZT_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/slidewright)
file(RELATIVE_PATH zt_private_from_bin /${CMAKE_INSTALL_BINDIR} /${ZT_PRIVATE_DIR})
file(RELATIVE_PATH zt_doc_from_bin /${CMAKE_INSTALL_BINDIR} /${ZT_DOC_DIR})
target_compile_definitions(zt_platform PRIVATE ZT_PRIVATE_DIR_FROM_BIN="${zt_private_from_bin}"
  ZT_DOC_DIR_FROM_BIN="${zt_doc_from_bin}")

install(TARGETS deckcvt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS officehost RUNTIME DESTINATION ${ZT_PRIVATE_DIR})

# Installs a symbolic link Link (below the prefix) pointing at Target: a path below the prefix,
# written relative to the link's folder so the install can move, or a system program's
# absolute path, kept as it is.
function(zt_install_link link target)
  install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    get_filename_component(folder \"\${CMAKE_INSTALL_PREFIX}/${link}\" DIRECTORY)
    set(value \"${target}\")
    if(NOT IS_ABSOLUTE \"\${value}\")
      file(RELATIVE_PATH value \"\${folder}\" \"\${CMAKE_INSTALL_PREFIX}/\${value}\")
    endif()
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${folder}\")
    file(CREATE_LINK \"\${value}\" \"\${root}/${link}\" SYMBOLIC)
    message(STATUS \"Installing link: \${root}/${link} -> \${value}\")")
endfunction()

# The packer's package folder, as the packer expects it beside itself; the command in bin/ is
# a link into it.
if(TARGET pfpack)
  set(zt_pack_dir ${ZT_PRIVATE_DIR}/pfpack)
  install(TARGETS pfpack RUNTIME DESTINATION ${zt_pack_dir})
  install(PROGRAMS ${PFPACK_SFX_MODULE} DESTINATION ${zt_pack_dir} RENAME 7zs.sfx)
  foreach(kind 2003 2007)
    install(PROGRAMS pfpack/payload/show DESTINATION ${zt_pack_dir}/ppt${kind})
    install(FILES pfpack/payload/readme-ppt${kind}.txt DESTINATION ${zt_pack_dir}/ppt${kind} RENAME readme.txt)
  endforeach()
  zt_install_link(${zt_pack_dir}/arc.dll ${PFPACK_ARCHIVER})
  zt_install_link(${zt_pack_dir}/cvtdir/deckcvt.dll ${CMAKE_INSTALL_BINDIR}/deckcvt)
  zt_install_link(${zt_pack_dir}/cvtdir/officehost ${ZT_PRIVATE_DIR}/officehost)
  zt_install_link(${CMAKE_INSTALL_BINDIR}/pfpack ${zt_pack_dir}/pfpack)
endif()

# Icons drawn from the product picture, desktop entries and the project files' type.
add_executable(make_icons desktop/make_icons.cpp)
target_link_libraries(make_icons PRIVATE zt_window)
set(zt_icons_dir ${CMAKE_BINARY_DIR}/icons)
add_custom_command(OUTPUT ${zt_icons_dir}/256x256/apps/slidewright.png
  COMMAND make_icons ${zt_icons_dir} slidewright
  DEPENDS make_icons COMMENT "Drawing the icons")
add_custom_target(icons ALL DEPENDS ${zt_icons_dir}/256x256/apps/slidewright.png)
install(DIRECTORY ${zt_icons_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES desktop/deckcvt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(TARGET pfpack)
  install(FILES desktop/pfpack.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
install(FILES desktop/slidewright.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# Manual pages: the README's tables fill the templates; installed compressed.
set(zt_man_pages)
foreach(page deckcvt.1 pfpack.1)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-manpage ${PROJECT_SOURCE_DIR}/docs/man/${page}.in
            ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/man/${page} ${PROJECT_VERSION}
    COMMAND gzip -9n -f ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/scripts/make-manpage
    COMMENT "Writing the manual page ${page}")
  list(APPEND zt_man_pages ${out})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${zt_man_pages})
install(FILES ${zt_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The watched-folder service. It names the program by its installed path, so it is written when
# installing, for the prefix that install uses (cpack installs to /usr whatever was configured).
install(CODE "
  set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/deploy/systemd/deckcvt@.service.in\"
                 \"${CMAKE_BINARY_DIR}/systemd/deckcvt@.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/systemd/deckcvt@.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")")

install(FILES README.md docs/copyright ${ZT_MANUAL} DESTINATION ${ZT_DOC_DIR})
# Debian wants the changelog compressed, without a time stamp in the compressed file.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${ZT_DOC_DIR})
file(GLOB zt_doc_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${zt_doc_pictures} DESTINATION ${ZT_DOC_DIR})

# The Debian package.
set(CPACK_PACKAGE_NAME slidewright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Slidewright")
set(CPACK_PACKAGE_CONTACT "Slidewright developers <developers@slidewright.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter between PowerPoint's .ppt and .pptx formats")
set(CPACK_PACKAGE_DESCRIPTION
  "deckcvt converts PowerPoint presentations between the 97-2003 format (.ppt)
and the Open XML formats (.pptx, .pptm), many files at once on several
workers, from its window or unattended on a server. pfpack packs one
presentation into a self-extracting program. The conversions are done by
LibreOffice through LibreOfficeKit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The headless LibreOffice is what the converter needs; a desktop's full one serves as well.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libreoffice-impress-nogui | libreoffice-impress, libreoffice-core-nogui | libreoffice-core, 7zip, p7zip-full")
# Help, the web links and the packer's launcher open files with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
