target_link_libraries(${area}_tests PRIVATE lumbra_media_core)
