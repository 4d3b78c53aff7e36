# The addon's pure helpers (no Node-API calls) are compiled into the test
# executable directly; the addon module itself cannot be linked.
target_sources(${area}_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/audio_addon/analysis_rounding.cpp
  ${CMAKE_SOURCE_DIR}/audio_addon/analysis_frontends_pool.cpp)
target_include_directories(${area}_tests PRIVATE ${NODE_API_INCLUDE_DIR})
target_link_libraries(${area}_tests PRIVATE Threads::Threads)
