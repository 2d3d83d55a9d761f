find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
velmora_bench(rv_imaging_bench
  SOURCES rv_imageops_bench.cpp rv_raster_bench.cpp
  DEPENDS rv_base PkgConfig::PIXMAN)
