# i686 Linux: 32-bit pointers, size_t and long. The tests run on the build machine's own x86_64
# processor, whose kernel runs 32-bit programs: they are linked against the cross libraries
# Debian installs with the compiler, loader included, so they need no 32-bit system libraries.
# (Under qemu-i386 instead, a forked child of the death tests never ends.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
