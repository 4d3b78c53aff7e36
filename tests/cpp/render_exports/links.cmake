# The render jobs' pure helpers (no Node-API calls) are compiled into the
# test executable directly; the addon module itself cannot be linked.
target_sources(${area}_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/audio_addon/render_regions.cpp
  ${CMAKE_SOURCE_DIR}/audio_addon/render_output_layout.cpp
  ${CMAKE_SOURCE_DIR}/audio_addon/render_planned_transition_lanes.cpp)
