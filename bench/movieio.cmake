velmora_bench(rv_movieio_bench
  SOURCES movieio_bench.cpp
  DEPENDS rv_movieio)
