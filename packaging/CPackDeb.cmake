# The Debian package huecheck_X.Y.Z-1_amd64.deb, made by CPack from the
# install rules (scripts/package-deb calls it).
#
# lintian (2.116, Debian 12) on the package: no error. The one warning that
# stays:
#   initial-upload-closes-no-bugs: a first Debian changelog entry should close
#     the bug that asked for the package to enter Debian (an ITP). This
#     package is built from the project's tree for users to install with apt,
#     not uploaded to Debian, so there is no such bug to close.
# tests/package/deb_test.sh fails on any lintian error and prints the rest.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME huecheck)
set(CPACK_PACKAGE_VENDOR "Huecheck maintainers")
set(CPACK_PACKAGE_CONTACT "Huecheck maintainers <maintainers@users.noreply.c-seed-36f5a0bb.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells colour PDF pages from black/white and gray ones")
# The long description (apt show prints it below the summary); CPack puts
# the summary in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Huecheck decides for every page of PDF files whether it is colour or
black/white/gray and writes a semicolon-separated CSV report, one line a
document or one line a page. Print shops, archives and billing scripts run
it over single files or whole folders.
.
Pages are drawn by Huecheck's own PDF engine at 36 dots per inch and
sampled on a small square; a gray tolerance lets nearly gray pixels count
as gray. The package holds the checker huecheck, huecheck-batch for large
jobs (sub-folders, lists, JSON Lines, resume, shards), huecheck-render,
which writes the raster the checker saw as PNG, and huecheck-explain,
which shows why a page is colour and what painted it.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, from dpkg-shlibdeps, and what the engine
# reads at run time: the URW base fonts (the standard 14), DejaVu and
# WenQuanYi Micro Hei (stand-ins for fonts that are not embedded, found
# through fontconfig) and poppler-data (the predefined CJK CMaps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-urw-base35, fonts-dejavu-core, fonts-wqy-microhei, poppler-data, fontconfig")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
