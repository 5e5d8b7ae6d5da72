# corvane_bench(NAME libs...) per line: bench/NAME.cpp
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
corvane_bench(raster_bench render sw3d SDL2::SDL2 PkgConfig::PIXMAN)
# W5 compiles the blend shaders of the game's content.
target_compile_definitions(raster_bench PRIVATE CORVANE_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
find_package(EXPAT REQUIRED)
corvane_bench(xml_bench data EXPAT::EXPAT)
corvane_bench(expr_bench data muparser)
corvane_bench(ui_bench ui)
pkg_check_modules(SDL2TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
corvane_bench(text_bench render SDL2::SDL2 PkgConfig::SDL2TTF)
# T1 draws in the game's own image font.
target_compile_definitions(text_bench PRIVATE CORVANE_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET lua5.4)
corvane_bench(script_bench ui PkgConfig::LUA54)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
corvane_bench(mixer_bench platform PkgConfig::OPENAL)
# The minute of music both sides of stream_bench decode, made by tools/makesounds.
corvane_bench(stream_bench platform PkgConfig::MPG123 ${CMAKE_DL_LIBS})
set(_stream_music ${CMAKE_CURRENT_BINARY_DIR}/stream_music)
add_custom_command(OUTPUT ${_stream_music}/minute.ogg ${_stream_music}/minute.mp3
    COMMAND makesounds --bench ${_stream_music} DEPENDS makesounds VERBATIM)
add_custom_target(stream_bench_music DEPENDS ${_stream_music}/minute.ogg ${_stream_music}/minute.mp3)
add_dependencies(stream_bench stream_bench_music)
target_compile_definitions(stream_bench PRIVATE CORVANE_BENCH_MUSIC="${_stream_music}")
corvane_bench(profile_bench gamedata)
# The demo's levels and items make the saved profiles.
target_compile_definitions(profile_bench PRIVATE CORVANE_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
# The peer of the depth sort is Boost Graph (header-only).
find_package(Boost 1.74 REQUIRED)
corvane_bench(grid_bench world Boost::headers)
# The peer of the path search is Boost Graph's astar_search (header-only).
corvane_bench(astar_bench world Boost::headers)
# The peer of an employee's composed picture is pixman's OVER of the same cels.
corvane_bench(compose_bench world PkgConfig::PIXMAN)
# A busy day on the shop-day fixture's shop, and the demo's play screen over the build's main.pak.
corvane_bench(shop_bench game)
target_compile_definitions(shop_bench PRIVATE CORVANE_SHOP_DAY_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/world/shop_day"
                                              CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(shop_bench content_pak)
