# Read by cpack when it starts on a generator. Without dpkg-shlibdeps CPack
# would make a .deb without any Depends, which no system should install.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(ZDR_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT ZDR_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps for its dependencies: "
      "install dpkg-dev (sudo apt-get install dpkg-dev).")
  endif()
endif()
