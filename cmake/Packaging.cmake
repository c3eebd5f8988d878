# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: cpack -G DEB in a Release build (see the README).

set(CPACK_PACKAGE_NAME "velmora")
set(CPACK_PACKAGE_VENDOR "Kestrova Development")
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <maintainers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and clean Windows trojans in a Wine prefix")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora looks after a Windows environment laid out on disk the way Wine
lays out a prefix. It finds Windows trojans by their fingerprint, also inside
ZIP, RAR, ACE and ARJ archives, ends their running processes and cleans what
they left behind: files, registry values and keys, and start-up lines. A quiet
mode with exit statuses, a systemd user timer and manual pages serve scripts
and scheduled scans.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Folders 0755 and files 0644 in the package, whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Two packages: velmora, usable alone on a machine without a desktop, and velmora-gui,
# the windows, which needs the first.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli gui)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME "velmora")
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION "utils")
# ARJ and ACE archives are unpacked by these programs when they are there; Wine runs the
# prefix Velmora looks after.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "arj, unace")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "wine, velmora-gui")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME "velmora-gui")
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION "x11")
# The windows need Qt's platform plugins; xdg-open shows the log and the problem report.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
# Each package's description: what Velmora is, then what the package holds.
cpack_add_component(cli DISPLAY_NAME "Velmora" DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION}

This package holds the command line, the trojan database, the manual pages
and the scheduled scan."
    REQUIRED)
cpack_add_component(gui DISPLAY_NAME "Velmora windows" DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION}

This package holds the windows of Velmora, its desktop entry, icons and help
document." DEPENDS cli)
