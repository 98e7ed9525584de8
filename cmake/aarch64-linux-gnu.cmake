# Cross build for 64-bit ARM Linux (boards on ARM single-board computers)
# with Debian's g++-aarch64-linux-gnu; the tests run under qemu-user.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The programs there have only the portable way of converting, so these
# tests are what shows that it behaves as the vector ways do.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ZDR_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ZDR_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${ZDR_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZDR_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# CTest, and GoogleTest's listing of the tests, start the test programs
# through qemu-user with the target's own libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${ZDR_CROSS_PREFIX})
