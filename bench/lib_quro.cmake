velmora_bench(lib_quro_bench
  SOURCES anim_bench.cpp mesh_bench.cpp qurorendermgr_bench.cpp xgraphics_bench.cpp
  DEPENDS lib_quro)
# Opening the 2,000-star document beside saving it.
velmora_bench(docio_bench SOURCES docio_bench.cpp DEPENDS lib_quro)
velmora_bench(meshlayer_render_bench
  SOURCES meshlayer_render_bench.cpp ../tests/lib_quro/frame_driver.cpp
  DEPENDS lib_quro)
velmora_bench(mesh3dlayer_bench
  SOURCES mesh3dlayer_bench.cpp ../tests/lib_quro/frame_driver.cpp
  DEPENDS lib_quro)
velmora_bench(grouplayer_bench
  SOURCES grouplayer_bench.cpp
  DEPENDS lib_quro PkgConfig::PIXMAN)
find_package(PNG REQUIRED)
velmora_bench(frames_bench
  SOURCES frames_bench.cpp
  DEPENDS lib_quro rv_imageio PNG::PNG PkgConfig::CAIRO)
velmora_bench(imagelayer_bench
  SOURCES imagelayer_bench.cpp
  DEPENDS lib_quro PkgConfig::PIXMAN)
velmora_bench(particlelayer_bench
  SOURCES particlelayer_bench.cpp ../tests/lib_quro/frame_driver.cpp
  DEPENDS lib_quro)
velmora_bench(physics_bench
  SOURCES physics_bench.cpp
  DEPENDS lib_quro)
