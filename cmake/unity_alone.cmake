# The library files that compile on their own rather than in a batch of the unity build. A file's
# file-local names (static or unnamed-namespace helpers, constants, types) must not clash with any
# other file's of its library: give a new one a name of its own rather than listing it here.
list(APPEND VELMORA_UNITY_ALONE
  # Objects a program must be able to leave out or replace: the tests count failed conditions
  # through their own assert hook, and each program brings its own entry point.
  PlatformBasics/PB_Core/PB_Assert.cpp
  rv_platform/rv_app_entry_linux.cpp
  # The lazily loaded libraries' tables: each file defines a macro before its includes, which a
  # batch would give to the files before it too late and to the files after it by mistake.
  QFImage/QFIFreeImageLibrary.cpp
  lib_quro/quro_glu.cpp
  rv_movieio/rv_ffmpeg.cpp
  rv_movieio/rv_portaudio.cpp
  rv_movieio/rv_sndfile.cpp
  src/ContentLibrary/civetweblibrary.cpp
  # The speech decoder's glue renames the decoder's functions by macro for the rest of its unit.
  lib_quro/quro_lipsync_sphinx.cpp
  # In a batch the optimiser inlines the string's release beside the shared empty string and warns
  # that it frees an object never allocated, which the reference count rules out.
  Base/BString.cpp
  # File-local names that still clash with a neighbour's.
  QFImage/QFIImageIO.cpp
  QFImage/QFIMipMapConvert.cpp
  QFImage/QFIPnm.cpp
  QFImage/QFITiledIO.cpp
  raytrace/QRAX_Pipe.cpp
  raytrace/QRAX_Quad.cpp
  raytrace/QR_AreaShadows.cpp
  raytrace/QR_Displace.cpp
  raytrace/QR_IrradianceCache.cpp
  raytrace/QR_LightKinds.cpp
  raytrace/QR_LightLoop.cpp
  raytrace/QR_Noise.cpp
  raytrace/QR_ObjectsSplit.cpp
  raytrace/QR_OcclusionCache.cpp
  raytrace/QR_PatchMeshSplit.cpp
  raytrace/QR_PointsPolygons.cpp
  raytrace/QR_Polygon.cpp
  raytrace/QR_QRAX_Patches.cpp
  raytrace/QR_RayQueries.cpp
  raytrace/QR_RenderJobLights.cpp
  raytrace/QR_RenderJobOptions.cpp
  raytrace/QR_Sampling.cpp
  raytrace/QR_SmoothPolygon.cpp
  raytrace/QR_Spaces.cpp
  raytrace/SMP_AtmosphereNodes.cpp
  raytrace/SMP_CombineNodes.cpp
  raytrace/SMP_HairNode.cpp
  raytrace/SMP_IlluminationNodes.cpp
  raytrace/SMP_KorvuSurface.cpp
  raytrace/SMP_NoiseNodes.cpp
  raytrace/SMP_ScatterNodes.cpp
  raytrace/SMP_SurfaceNodes.cpp
)
