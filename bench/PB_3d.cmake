# The scanline renderer's span procedures beside memset and memcpy of the same rows.
velmora_bench(scan_flat_bench SOURCES scan_flat_bench.cpp DEPENDS PB_3d)
velmora_bench(scan_gouraud_bench
  SOURCES scan_gouraud_bench.cpp ../tests/PlatformBasics/PB_3d/PB_SpanReference.cpp
  DEPENDS PB_3d)
