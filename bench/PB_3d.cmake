# The scanline renderer's span procedures beside memset and memcpy of the same rows.
velmora_bench(scan_flat_bench SOURCES scan_flat_bench.cpp DEPENDS PB_3d)
velmora_bench(scan_gouraud_bench
  SOURCES scan_gouraud_bench.cpp ../tests/PlatformBasics/PB_3d/PB_SpanReference.cpp
  DEPENDS PB_3d)
velmora_bench(scan_texture_bench SOURCES scan_texture_bench.cpp DEPENDS PB_3d)
# The line scanner's anti-aliased 2D and depth lines beside a plain integer line loop.
velmora_bench(scan_lines_bench SOURCES scan_lines_bench.cpp DEPENDS PB_3d)
# The light map's sphere beside a memset of the environment image; the environment members beside
# memset, memcpy and the per-pixel reference.
velmora_bench(scan_env_bench
  SOURCES scan_env_bench.cpp ../tests/PlatformBasics/PB_3d/PB_SpanReference.cpp
  DEPENDS PB_3d)
# The render context's pick-record sort beside std::sort, its vertex transform beside Eigen's.
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
velmora_bench(context3d_bench SOURCES context3d_bench.cpp DEPENDS PB_3d Eigen3::Eigen)
# The render context's triangle drawing beside OSMesa's glDrawElements with lighting.
pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET osmesa)
velmora_bench(draw3d_bench SOURCES draw3d_bench.cpp DEPENDS PB_3d PkgConfig::OSMESA)
# One member of each variant-table group beside memcpy and the per-pixel reference; the selection.
velmora_bench(scan_members_bench
  SOURCES scan_members_bench.cpp ../tests/PlatformBasics/PB_3d/PB_SpanReference.cpp
  DEPENDS PB_3d)
# The edge list of a 100,000-triangle grid beside the same matching through std::unordered_map.
velmora_bench(edge_list_bench SOURCES edge_list_bench.cpp DEPENDS PB_3d)
