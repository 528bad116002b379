# Read by CPack once for each package it makes, with CPACK_GENERATOR set to
# that package's generator.

if(CPACK_GENERATOR STREQUAL "DEB")
  # The .deb also installs the "debian" component, which every other install
  # leaves out: Debian's copyright file, changelog and lintian override. Its
  # own name tells the two installs apart in CPack's output.
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 project_name)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${build_dir}" "${project_name}, Debian's own files"
       debian /)

  # The programs are static and need no other package. CPackDeb announces an
  # empty Depends field as if it were an oversight; that one notice is
  # dropped, every other message passes.
  function(message)
    if(NOT ARGV1 MATCHES "^CPACK_DEBIAN_PACKAGE_DEPENDS not set")
      _message(${ARGV})
    endif()
  endfunction()
endif()
