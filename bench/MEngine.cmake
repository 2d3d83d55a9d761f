# OpenSubdiv is the peer of the subdivision benchmark.
find_path(OPENSUBDIV_INCLUDE_DIR opensubdiv/far/topologyRefiner.h REQUIRED)
find_library(OPENSUBDIV_CPU_LIBRARY osdCPU REQUIRED)
velmora_bench(meshengine_bench
  SOURCES meshengine_bench.cpp
  DEPENDS MEngine ${OPENSUBDIV_CPU_LIBRARY})
target_include_directories(meshengine_bench PRIVATE ${OPENSUBDIV_INCLUDE_DIR})
