# Toolchain file for 32-bit ARM, against the sysroot that scripts/arm-sysroot makes.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# CMake cannot work this out when the path of the sysroot has a blank.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

cmake_path(SET CMAKE_SYSROOT NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../build/arm-sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each program of the build, and each that its tests start, runs through this script.
cmake_path(SET CMAKE_CROSSCOMPILING_EMULATOR NORMALIZE
           ${CMAKE_CURRENT_LIST_DIR}/../scripts/emulate-arm)

# moc comes from the machine's own Qt.
execute_process(COMMAND qtpaths6 --query QT_HOST_LIBS OUTPUT_VARIABLE host_libraries
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR ${host_libraries}/cmake)

# GCC would note each argument that it passes differently from GCC 6.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
