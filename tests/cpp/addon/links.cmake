# The addon's sources that these tests reach are compiled into the test
# executable directly (the addon module itself cannot be linked), over a
# stand-in for the host's Node-API.
target_sources(${area}_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/audio_addon/analysis_rounding.cpp
  ${CMAKE_SOURCE_DIR}/audio_addon/analysis_frontends_pool.cpp
  ${CMAKE_SOURCE_DIR}/audio_addon/analysis_result.cpp
  ${CMAKE_SOURCE_DIR}/audio_addon/analyze_export.cpp
  ${CMAKE_SOURCE_DIR}/audio_addon/task_work.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_node_api.cpp)
target_link_libraries(${area}_tests PRIVATE lumbra_napi Threads::Threads)
