velmora_bench(raytrace_abuffer_bench SOURCES raytrace_abuffer_bench.cpp DEPENDS raytrace)
# 10^6 points through a 64-node shader tree beside the same formula in straight-line C++; random
# draws beside std::mt19937; improved noise beside Perlin's reference; image-node lookups beside
# bare pixmap lookups; every noise and pattern texture per point beside one improved noise.
velmora_bench(raytrace_shading_bench SOURCES raytrace_shading_bench.cpp DEPENDS raytrace)
# A patch-mesh frame on 1, 2 and 4 threads beside povray on the same patches; its own main.
add_executable(raytrace_frame_bench raytrace_frame_bench.cpp)
target_link_libraries(raytrace_frame_bench PRIVATE raytrace)
# The kd-tree beside Embree on one 10^6-triangle mesh; its own main (figures printed, not timed by
# the benchmark library).
find_package(embree 3 REQUIRED)
add_executable(raytrace_kernel_bench raytrace_kernel_bench.cpp)
target_link_libraries(raytrace_kernel_bench PRIVATE raytrace embree Threads::Threads)
# The render job's objects file for 10^5 patch objects beside the same bytes written one field at a
# time, unbuffered.
velmora_bench(raytrace_job_bench SOURCES raytrace_job_bench.cpp DEPENDS raytrace)
# Every entry of a bucket of 10^4 or 10^5 removed, beside a list searched from its start and erased
# from.
velmora_bench(raytrace_buckets_bench SOURCES raytrace_buckets_bench.cpp DEPENDS raytrace)
# A 200,000-line RIB file of Color and Translate lines read into a world beside an fgets and
# strtof loop over the same file; its own main.
add_executable(raytrace_rib_bench raytrace_rib_bench.cpp)
target_link_libraries(raytrace_rib_bench PRIVATE raytrace)
add_dependencies(velmora_benchmarks raytrace_frame_bench raytrace_kernel_bench raytrace_rib_bench)
