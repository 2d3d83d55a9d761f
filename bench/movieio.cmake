velmora_bench(rv_movieio_bench
  SOURCES movieio_bench.cpp
  # The plain decode loop it measures beside the reader calls FFmpeg itself.
  DEPENDS rv_movieio PkgConfig::FFMPEG)
