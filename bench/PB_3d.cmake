# The scanline renderer's span procedures beside memset and memcpy of the same rows.
velmora_bench(scan_flat_bench SOURCES scan_flat_bench.cpp DEPENDS PB_3d)
