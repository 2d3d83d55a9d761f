velmora_bench(raytrace_abuffer_bench SOURCES raytrace_abuffer_bench.cpp DEPENDS raytrace)
# A patch-mesh frame on 1, 2 and 4 threads beside povray on the same patches; its own main.
add_executable(raytrace_frame_bench raytrace_frame_bench.cpp)
target_link_libraries(raytrace_frame_bench PRIVATE raytrace)
