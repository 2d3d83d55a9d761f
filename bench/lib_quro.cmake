velmora_bench(lib_quro_bench
  SOURCES anim_bench.cpp mesh_bench.cpp
  DEPENDS lib_quro)
