find_package(Imath CONFIG REQUIRED)

velmora_bench(Base_bench
  SOURCES base_bench.cpp mesh_math_bench.cpp
  DEPENDS Base Imath::Imath)

find_package(assimp CONFIG REQUIRED)

velmora_bench(geom_bench
  SOURCES geom_bench.cpp
  DEPENDS Base assimp::assimp)

velmora_bench(collision_bench
  SOURCES collision_bench.cpp
  DEPENDS Base)
