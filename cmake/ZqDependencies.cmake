# Third-party code comes from Debian packages (tools/install-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

# Options every engine, test and benchmark target shares.
add_library(zq_options INTERFACE)
target_compile_options(zq_options INTERFACE -Wall -Wextra -ffp-contract=off)
target_link_libraries(zq_options INTERFACE
  Threads::Threads ZLIB::ZLIB Boost::headers PkgConfig::MINIZIP)

if(ZQ_SANITIZE)
  set(ZQ_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(zq_options INTERFACE ${ZQ_SAN_FLAGS} -O1)
  target_link_options(zq_options INTERFACE ${ZQ_SAN_FLAGS})
endif()
