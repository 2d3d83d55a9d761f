velmora_bench(Base_bench
  SOURCES base_bench.cpp
  DEPENDS Base)
