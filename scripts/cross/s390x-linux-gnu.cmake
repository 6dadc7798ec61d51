# s390x Linux: big-endian, 64-bit. The tests run under qemu-user, against the cross libraries
# Debian installs with the compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
# GoogleTest's death tests run in their default style, a fork of the test under qemu; the
# "threadsafe" style would execute the binary anew, which the kernel cannot run without qemu.
