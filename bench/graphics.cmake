pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
velmora_bench(rv_graphics_bench
  SOURCES rv_graphics_bench.cpp
  DEPENDS rv_base PkgConfig::CAIRO)
